#pragma once
#include <cstddef>
#include <cstdint>

#include "dsp/delay_reverb.h"
#include "dsp/frames.h"

namespace dsp {

// The delay-memory reverb run eight samples at a time, line after line:
// every line is longer than such a run, so within one no line reads what
// was written in it, and each line's run is a loop the compiler vectorises.
// The output is the sample-by-sample one exactly.
template <class Layout>
class DelayReverbRuns : public DelayReverb<Layout> {
  using Base = DelayReverb<Layout>;

 public:
  // Two channels in place.
  void Process(float* left, float* right, size_t count) {
    Runs(
        count, [&](size_t i, const Spans& spans) { Run(spans, left + i, right + i); },
        [&](size_t i) { Base::Process(left + i, right + i, 1); });
  }
  // Stereo frames in place.
  void Process(FloatFrame* frames, size_t count) {
    Runs(
        count,
        [&](size_t i, const Spans& spans) {
          float left[kRun], right[kRun];
          for (int j = 0; j < kRun; ++j) {
            left[j] = frames[i + j].l;
            right[j] = frames[i + j].r;
          }
          Run(spans, left, right);
          for (int j = 0; j < kRun; ++j) frames[i + j] = {left[j], right[j]};
        },
        [&](size_t i) { Base::Process(frames + i, 1); });
  }

 private:
  static constexpr int kRun = 8;
  static constexpr int kSize = Base::kMemorySize;
  static constexpr int kMask = kSize - 1;
  static constexpr float kToMemory = Layout::kScale;
  static constexpr float kFromMemory = 1.0f / Layout::kScale;
  static constexpr ReverbLines kLines = Layout::kLines;
  // The all-passes in the order a sample meets them.
  static constexpr ReverbLine kAllpasses[8] = {kLines.input[0], kLines.input[1], kLines.input[2],
                                               kLines.input[3], kLines.tank_1a, kLines.tank_1b,
                                               kLines.tank_2a,  kLines.tank_2b};
  static constexpr int kSmearWrite = 100;

  // The highest offset from its line's base that a tap reads with weight,
  // the LFO's swing a whisker past 0.5 included.
  static constexpr int TapReach(ReverbTap tap) { return static_cast<int>(tap.offset + 0.5f * tap.depth) + 1; }
  // The lowest and past the highest offset its two reads can reach; wider
  // than they do, so that the run's spans hold them.
  static constexpr int TapLow(ReverbTap tap) { return static_cast<int>(tap.offset - 0.5f * tap.depth) - 2; }
  static constexpr int TapHigh(ReverbTap tap) { return TapReach(tap) + 2; }

  static consteval bool LinesOutlastARun() {
    for (const ReverbLine& line : kAllpasses)
      if (line.length <= kRun) return false;
    return kLines.delay_1.length > kRun && kLines.delay_2.length > kRun;
  }
  static_assert(LinesOutlastARun());
  // The smear reads what the first line took at least a run ago, and what it
  // writes reaches neither its own reads nor the line's tail within a run.
  static_assert(!Layout::kSmear || (TapLow(*Layout::kSmear) + 1 >= kRun &&
                                    kSmearWrite - TapReach(*Layout::kSmear) >= kRun &&
                                    kLines.input[0].Tail() - kSmearWrite >= kRun));

  // A run's samples are kept latest first: entry j of an array is sample
  // kRun - 1 - j. The write position moves down, so a line's entries for the
  // run then lie upwards from the span's pointer, in the same order as the
  // arrays, and the next run's lie kRun entries lower.
  struct Spans {
    int16_t* base[8];
    const int16_t* tail[8];
    int16_t* delay_1;
    int16_t* delay_2;
    const int16_t* delay_1_read;  // at TapLow of its tap, or at its tail
    const int16_t* delay_2_read;  // at TapLow of its tap
    const int16_t* smear_read = nullptr;  // at TapLow of the smear
    int16_t* smear_write = nullptr;

    void Next() {
      for (int l = 0; l < 8; ++l) {
        base[l] -= kRun;
        tail[l] -= kRun;
      }
      delay_1 -= kRun;
      delay_2 -= kRun;
      delay_1_read -= kRun;
      delay_2_read -= kRun;
      if constexpr (Layout::kSmear.has_value()) {
        smear_read -= kRun;
        smear_write -= kRun;
      }
    }
  };

  // For `runs` runs from `lowest`, the write position of their last sample:
  // the first run's entries of a line at `offset`, and `extra` entries above
  // them, or null where the runs' entries would wrap.
  int16_t* Span(int lowest, int runs, int offset, int extra = 0) const {
    const int start = (lowest + offset) & kMask;
    return start + kRun * runs + extra <= kSize ? this->memory + start + kRun * (runs - 1) : nullptr;
  }
  int16_t* TapSpan(int lowest, int runs, int base, ReverbTap tap) const {
    return Span(lowest, runs, base + TapLow(tap), TapHigh(tap) - TapLow(tap));
  }

  // The spans of the coming `runs` runs; false where one would wrap.
  bool FindAll(Spans& s, int runs) const {
    const int lowest = (this->write_position - kRun * runs) & kMask;
    bool whole = true;
    for (int l = 0; l < 8; ++l) {
      s.base[l] = Span(lowest, runs, kAllpasses[l].base);
      s.tail[l] = Span(lowest, runs, kAllpasses[l].Tail());
      whole = whole && s.base[l] && s.tail[l];
    }
    s.delay_1 = Span(lowest, runs, kLines.delay_1.base);
    s.delay_2 = Span(lowest, runs, kLines.delay_2.base);
    if constexpr (Layout::kDelay1Tap.has_value())
      s.delay_1_read = TapSpan(lowest, runs, kLines.delay_1.base, *Layout::kDelay1Tap);
    else
      s.delay_1_read = Span(lowest, runs, kLines.delay_1.Tail());
    s.delay_2_read = TapSpan(lowest, runs, kLines.delay_2.base, Layout::kDelay2Tap);
    whole = whole && s.delay_1 && s.delay_2 && s.delay_1_read && s.delay_2_read;
    if constexpr (Layout::kSmear.has_value()) {
      s.smear_read = TapSpan(lowest, runs, kLines.input[0].base, *Layout::kSmear);
      s.smear_write = Span(lowest, runs, kLines.input[0].base + kSmearWrite);
      whole = whole && s.smear_read && s.smear_write;
    }
    return whole;
  }
  // The spans of as many of the coming `most` runs as lie in one piece of
  // the memory each, all of them or one; how many that is.
  int Find(Spans& s, int most) const {
    if (most > 1 && FindAll(s, most)) return most;
    return most > 0 && FindAll(s, 1) ? 1 : 0;
  }

  // Samples 0 .. count-1 in runs from sample i by `run(i, spans)`, and one
  // by one by `sample(i)` where a run's lines would wrap or it lacks samples.
  template <class RunAt, class SampleAt>
  void Runs(size_t count, RunAt&& run, SampleAt&& sample) {
    size_t i = 0;
    while (i < count) {
      Spans spans;
      const int runs = Find(spans, static_cast<int>((count - i) / kRun));
      for (int r = 0; r < runs; ++r, i += kRun) {
        if (r > 0) spans.Next();
        run(i, spans);
      }
      if (runs == 0) sample(i++);
    }
  }

  // The memory's sample from a float, as the sample-by-sample path stores it:
  // trunc(x * scale) saturated, a NaN to the highest value. The bounds and
  // the conversion sit in loops of their own, or the compiler keeps branches.
  static void Store(const float* x, int16_t* out) {
    float v[kRun];
    for (int j = 0; j < kRun; ++j) {
      const float s = x[j] * kToMemory;
      const float high = s < 32767.0f ? s : 32767.0f;  // a NaN too
      v[j] = high > -32768.0f ? high : -32768.0f;
    }
    for (int j = 0; j < kRun; ++j) out[j] = static_cast<int16_t>(static_cast<int32_t>(v[j]));
  }

  // All-pass over a run of x in place: sign 1 adds the tail first, sign -1
  // subtracts it, as the P and N kinds.
  static void Allpass(int16_t* base, const int16_t* tail, float k, float sign, float* x) {
    float y[kRun];
    for (int j = 0; j < kRun; ++j) {
      const float t = static_cast<float>(tail[j]) * kFromMemory;
      y[j] = x[j] + sign * k * t;
      x[j] = t - sign * k * y[j];
    }
    Store(y, base);
  }

  // Reads of a tap for each sample of the run, `low` pointing at its line's
  // entries at TapLow.
  static void ReadTap(const int16_t* low, ReverbTap tap, const float* lfo, float* out) {
    for (int j = 0; j < kRun; ++j) {
      const float offset = tap.offset + tap.depth * lfo[j];
      const int i = static_cast<int>(offset);
      const float f = offset - static_cast<float>(i);
      const int16_t* const at = low + (i - TapLow(tap)) + j;
      const float a = static_cast<float>(at[0]) * kFromMemory;
      const float b = static_cast<float>(at[1]) * kFromMemory;
      out[j] = a + (b - a) * f;
    }
  }

  void Run(const Spans& s, float* left, float* right) {
    float lfo_1_a[kRun], lfo_2_a[kRun];
    for (int i = 0; i < kRun; ++i) {
      this->write_position = (this->write_position - 1) & kMask;
      if ((this->write_position & 31) == 0) {
        this->lfo_1.Step();
        this->lfo_2.Step();
      }
      lfo_1_a[kRun - 1 - i] = this->lfo_1.a;
      lfo_2_a[kRun - 1 - i] = this->lfo_2.a;
    }
    const float k = this->diffusion;

    // Delay 2 ends where the first line begins: its tap is read before that
    // line is written, as each sample reads it before the next one writes.
    float delay_2[kRun];
    ReadTap(s.delay_2_read, Layout::kDelay2Tap, lfo_2_a, delay_2);

    float x[kRun];
    if constexpr (Layout::kSmear.has_value()) {
      ReadTap(s.smear_read, *Layout::kSmear, lfo_1_a, x);
      Store(x, s.smear_write);
    }

    float diffused[kRun];
    for (int j = 0; j < kRun; ++j) diffused[j] = (left[kRun - 1 - j] + right[kRun - 1 - j]) * this->input_gain;
    for (int l = 0; l < 4; ++l) Allpass(s.base[l], s.tail[l], k, 1.0f, diffused);

    float out_left[kRun], out_right[kRun];
    for (int j = kRun - 1; j >= 0; --j) {
      this->low_pass_state_1 += this->low_pass * (diffused[j] + this->time * delay_2[j] - this->low_pass_state_1);
      out_left[j] = this->low_pass_state_1;
    }
    Allpass(s.base[4], s.tail[4], k, -1.0f, out_left);
    Allpass(s.base[5], s.tail[5], k, 1.0f, out_left);
    Store(out_left, s.delay_1);

    if constexpr (Layout::kDelay1Tap.has_value()) {
      ReadTap(s.delay_1_read, *Layout::kDelay1Tap, lfo_1_a, x);
    } else {
      for (int j = 0; j < kRun; ++j) x[j] = static_cast<float>(s.delay_1_read[j]) * kFromMemory;
    }
    for (int j = kRun - 1; j >= 0; --j) {
      this->low_pass_state_2 += this->low_pass * (diffused[j] + this->time * x[j] - this->low_pass_state_2);
      out_right[j] = this->low_pass_state_2;
    }
    Allpass(s.base[6], s.tail[6], k, 1.0f, out_right);
    Allpass(s.base[7], s.tail[7], k, -1.0f, out_right);
    Store(out_right, s.delay_2);

    for (int i = 0; i < kRun; ++i) {
      left[i] += this->amount * (2.0f * out_left[kRun - 1 - i] - left[i]);
      right[i] += this->amount * (2.0f * out_right[kRun - 1 - i] - right[i]);
    }
  }
};

}  // namespace dsp
