#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "core/project.h"
#include "core/resamplers.h"
#include "dsp/frames.h"

namespace mesvik {
class Reverb;
}

namespace talv {

// The effect values as the rack uses them: each within 0..1, a non-finite
// value replaced by its table default (the return levels by theirs). Reads
// the fields with relaxed loads, since the interface edits them in place.
FxSettings SanitizeFxSettings(const FxSettings& fx);

// The three send effects and their returns. Audio thread only, apart from
// the meter and freeze accessors, which the interface may call at any time.
class FxRack {
 public:
  static constexpr int kMaxFrames = 192;
  static constexpr int kChunkFrames = 32;
  static constexpr int kRingSize = 512;
  static constexpr int kEchoLineLength = 144000;
  static constexpr float kEchoWowDepth = 0.004f;
  // The longest echo delay: at full wow swing the read head (and the entry
  // after it, for the interpolation) must stay behind the write head.
  static constexpr float kEchoMaxDelay = 143424.0f;
  static_assert(kEchoMaxDelay * (1.0f + kEchoWowDepth) + 2.0f <= kEchoLineLength);

  FxRack();
  ~FxRack();
  FxRack(const FxRack&) = delete;
  FxRack& operator=(const FxRack&) = delete;

  // Allocates and clears the effect memories; nothing allocates after it.
  void Init();
  // Adds the three returns into mix_left/right; frames is 192 (any multiple
  // of 3 up to 192 works). Does nothing before Init.
  void Process(const FxSettings& fx, const float* send_a_left, const float* send_a_right,
               const float* send_b_left, const float* send_b_right, const float* send_c_left,
               const float* send_c_right, float tempo, float* mix_left, float* mix_right,
               int frames);
  // The tape echo alone, writing its wet output; frames up to 192.
  void ProcessTapeEcho(const FxSettings& fx, const float* in_left, const float* in_right,
                       float* out_left, float* out_right, int frames, float tempo);

  // Peak meters of the three returns and the freeze state last applied to
  // send A, for the interface thread.
  float MeterA() const { return meter_a_.load(std::memory_order_relaxed); }
  float MeterB() const { return meter_b_.load(std::memory_order_relaxed); }
  float MeterC() const { return meter_c_.load(std::memory_order_relaxed); }
  bool Frozen() const { return frozen_.load(std::memory_order_relaxed); }

 private:
  // `fx` is already sanitized in the three below.
  void RunTapeEcho(const FxSettings& fx, const float* in_left, const float* in_right,
                   float* out_left, float* out_right, int frames, float tempo);
  void ProcessChunk(const FxSettings& fx);
  void TakeChunkFrame(float& left, float& right, const FxSettings& fx);
  void UpdateMeter(std::atomic<float>& meter, float candidate);

  std::atomic<float> meter_a_{0.0f};
  std::atomic<float> meter_b_{0.0f};
  std::atomic<float> meter_c_{0.0f};
  std::atomic<bool> frozen_{false};

  // Send C reverb and its delay memory.
  std::unique_ptr<mesvik::Reverb> reverb_;
  std::unique_ptr<int16_t[]> reverb_memory_;

  Downsampler48To32 down_a_;
  Downsampler48To32 down_c_;
  Upsampler32To48 up_;

  // Sends A and C at 32 kHz between the downsamplers and the chunks.
  float ring_a_left_[kRingSize] = {};
  float ring_a_right_[kRingSize] = {};
  float ring_c_left_[kRingSize] = {};
  float ring_c_right_[kRingSize] = {};
  int ring_write_ = 0;
  int ring_read_ = 0;

  // The summed A and C returns of the last 32 kHz chunk.
  float chunk_left_[kChunkFrames] = {};
  float chunk_right_[kChunkFrames] = {};
  int chunk_read_ = 0;
  int chunk_fill_ = 0;
  dsp::ShortFrame texture_in_[kChunkFrames] = {};
  dsp::ShortFrame texture_out_[kChunkFrames] = {};
  dsp::FloatFrame reverb_frames_[kChunkFrames] = {};

  float return_a_ = 0.8f;
  float return_c_ = 0.7f;
  float candidate_a_ = 0.0f;
  float candidate_c_ = 0.0f;

  float return_left_[kMaxFrames] = {};
  float return_right_[kMaxFrames] = {};
  float echo_left_[kMaxFrames] = {};
  float echo_right_[kMaxFrames] = {};

  // Tape echo.
  std::unique_ptr<float[]> echo_line_left_;
  std::unique_ptr<float[]> echo_line_right_;
  int echo_write_ = 0;
  // Double: in float the glide stalls a few samples short of long targets.
  double echo_delay_ = 12000.0;
  float echo_low_pass_[2] = {};
  float echo_high_pass_[2] = {};
  float wow_phase_ = 0.0f;
};

}  // namespace talv
