#pragma once

namespace talv {

// The tempo of an incoming MIDI clock, averaged over a quarter note of
// clocks. A clock's time is only known to the block it was applied in, so a
// steady clock still gives spans a block apart; the followed tempo moves only
// when the span leaves that dead band, and then to the average.
class ClockTempo {
 public:
  static constexpr int kWindow = 24;  // intervals: a quarter note

  // A clock at `time` samples; returns the tempo to follow from now on, which
  // is `followed` while the clock agrees with it.
  float Clock(double time, float followed);

 private:
  static constexpr int kTimes = kWindow + 1;
  double times_[kTimes] = {};
  int count_ = 0;  // times held, up to kTimes
  int newest_ = 0;
};

}  // namespace talv
