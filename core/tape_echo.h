#pragma once
#include <memory>

namespace talv {

// The tape echo of send B at 48 kHz: a stereo line whose read head glides to
// its target delay, wow, tone filters and saturating (ping-pong) feedback.
class TapeEcho {
 public:
  static constexpr int kLineLength = 144000;
  static constexpr float kWowDepth = 0.004f;
  // The longest delay: at full wow swing the read head (and the entry after
  // it, for the interpolation) must stay behind the write head.
  static constexpr float kMaxDelay = 143424.0f;
  static_assert(kMaxDelay * (1.0f + kWowDepth) + 2.0f <= kLineLength);

  struct Controls {
    float delay;      // target delay in samples, 32..kMaxDelay
    float feedback;   // 0..1
    float tone;       // 0..1, dark below 0.5, thin above
    float ping_pong;  // 0..1
    float wow;        // 0..1
  };

  // Allocates and clears both lines; nothing allocates after it.
  void Init();
  // Writes the wet output; frames up to any length. Does nothing before Init.
  void Process(const Controls& c, const float* in_left, const float* in_right, float* out_left,
               float* out_right, int frames);
  // Instead of Process while the echo sleeps (its lines hold only silence):
  // moves the wow and the delay's glide on as Process would, so that the
  // echo wakes in step, and leaves the lines and filters as they are.
  void Rest(const Controls& c, int frames);

 private:
  // One sample of the wow and the glide towards `target` samples of delay.
  void Advance(double target);

  std::unique_ptr<float[]> line_left_;
  std::unique_ptr<float[]> line_right_;
  int write_ = 0;
  // Double: in float the glide stalls a few samples short of long targets.
  double delay_ = 12000.0;
  float low_pass_[2] = {};
  float high_pass_[2] = {};
  float wow_phase_ = 0.0f;
};

}  // namespace talv
