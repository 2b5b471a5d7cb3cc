#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "core/project.h"
#include "core/chunk_bridge.h"
#include "core/tape_echo.h"
#include "dsp/frames.h"

namespace dsp {
template <class Layout>
class DelayReverbRuns;
}
namespace mesvik {
struct ReverbLayout;
using Reverb = dsp::DelayReverbRuns<ReverbLayout>;
class TextureProcessor;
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

  // Work that may run beside the voices of the block, on any thread, before
  // Process and while nothing else touches the rack: send A's spectral
  // frames. Process does it itself when it was not called for its block.
  void Work();
  // Whether Work has anything to do.
  bool HasWork() const;

  // Sends with nothing to say stop processing until their input is heard
  // again (the audio engine passes its own flag on). Set between blocks.
  bool allow_sleep = true;

  // Peak meters of the three returns and the freeze state last applied to
  // send A, for the interface thread.
  float MeterA() const { return meter_a_.load(std::memory_order_relaxed); }
  float MeterB() const { return meter_b_.load(std::memory_order_relaxed); }
  float MeterC() const { return meter_c_.load(std::memory_order_relaxed); }
  bool Frozen() const { return frozen_.load(std::memory_order_relaxed); }
  // Whether send 0..2 (A, B, C) slept through the last block; audio thread.
  bool Asleep(int send) const { return (send == 0 ? rest_a_ : send == 1 ? rest_b_ : rest_c_).asleep; }
  // Whether all three slept through the last block: it returned nothing.
  bool ReturnedNothing() const { return returned_nothing_; }

 private:
  // A send asleep once its input and its own output have been silent for a
  // while; what it plays asleep is silence.
  struct Rest {
    bool asleep = false;
    int quiet_blocks = 0;
  };
  // After a block: counts it quiet or not, and puts the send to sleep after
  // `wait_blocks` in a row.
  void CountQuiet(Rest& rest, bool quiet, int wait_blocks);

  // How send A's processor is set up: a change re-carves its memory or
  // clears its filters, so the return fades out first and in after.
  struct TextureSetup {
    int mode = 0;
    int channels = 2;
    bool low_fidelity = false;
    bool operator==(const TextureSetup&) const = default;
  };

  // A return level on its way to a new value: in a straight line over
  // `steps` samples (a block at the rate it is applied at), as the mixer's
  // strips move, instead of a step. The first value is taken at once.
  class LevelGlide {
   public:
    LevelGlide(float level, int steps) : from_(level), to_(level), steps_(steps), step_(steps) {}
    void Target(float level) {
      if (targeted_ && level != to_) {
        from_ = At(step_);
        step_ = 0;
      }
      to_ = level;
      targeted_ = true;
    }
    // Ends the glide where it is going: what it scales is silence.
    void Finish() { step_ = steps_; }
    // The level for the next sample.
    float Next() { return step_ == steps_ ? to_ : At(++step_); }

   private:
    float At(int step) const {
      return step == steps_ ? to_ : from_ + (to_ - from_) * (static_cast<float>(step) / steps_);
    }
    float from_, to_;
    int steps_, step_;
    bool targeted_ = false;
  };

  // `fx` is already sanitized.
  void ProcessChunk(const FxSettings& fx, const ChunkBridge<kChunkFrames, 2>::Inputs& in,
                    dsp::FloatFrame* out);
  void UpdateMeter(std::atomic<float>& meter, float candidate);

  std::atomic<float> meter_a_{0.0f};
  std::atomic<float> meter_b_{0.0f};
  std::atomic<float> meter_c_{0.0f};
  std::atomic<bool> frozen_{false};

  // Send A texture processor and its two work buffers.
  std::unique_ptr<mesvik::TextureProcessor> processor_;
  std::unique_ptr<uint8_t[]> processor_large_;
  std::unique_ptr<uint8_t[]> processor_small_;

  // Send C reverb and its delay memory.
  std::unique_ptr<mesvik::Reverb> reverb_;
  std::unique_ptr<int16_t[]> reverb_memory_;

  // Sends A and C at 32 kHz, their returns summed.
  ChunkBridge<kChunkFrames, 2> bridge_;
  dsp::ShortFrame texture_in_[kChunkFrames] = {};
  dsp::ShortFrame texture_out_[kChunkFrames] = {};
  dsp::FloatFrame reverb_frames_[kChunkFrames] = {};

  // The setup the processor runs (none before the first chunk) and the
  // gain of its return, 1 but while a change fades it out and in.
  TextureSetup texture_setup_;
  bool texture_set_up_ = false;
  float texture_fade_ = 1.0f;

  // Work ran for the coming Process.
  bool worked_ = false;

  // Sends A and C are returned at 32 kHz: a block is two thirds as many
  // samples there.
  LevelGlide return_a_{0.8f, kMaxFrames * 2 / 3};
  LevelGlide return_b_{0.7f, kMaxFrames};
  LevelGlide return_c_{0.7f, kMaxFrames * 2 / 3};
  float candidate_a_ = 0.0f;
  float candidate_c_ = 0.0f;

  Rest rest_a_, rest_b_, rest_c_;
  bool returned_nothing_ = false;
  // Send A's settings as the last block had them.
  float texture_settings_[kGranularParamCount] = {};

  float return_left_[kMaxFrames] = {};
  float return_right_[kMaxFrames] = {};
  float echo_left_[kMaxFrames] = {};
  float echo_right_[kMaxFrames] = {};
  TapeEcho echo_;
};

}  // namespace talv
