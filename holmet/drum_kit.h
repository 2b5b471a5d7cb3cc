#pragma once
#include <cstddef>
#include <cstdint>

#include "dsp/gate_flags.h"
#include "dsp/svf.h"
#include "holmet/drum_voices.h"

// The four drum voices played as a kit: a trigger pulse per lane, the hat's
// decay envelope and their places in the stereo image.
namespace holmet {

enum Lane : int { kKickLane, kSnareLane, kHatLane, kFmLane, kLaneCount };

// The gate of one lane: every hit holds it high for kFrames samples.
class TriggerPulse {
 public:
  static constexpr int kFrames = 48;

  void Init();
  void Trigger();
  void Render(dsp::GateFlags* flags, size_t n);

 private:
  int countdown_ = 0;
  dsp::GateFlags previous_ = dsp::kGateLow;
  bool retrigger_ = false;
};

class DrumKit {
 public:
  static constexpr size_t kMaxBlock = 24;

  void Init();
  // A hit on one lane; the hat's also restarts its envelope.
  void Trigger(int lane);
  // n <= kMaxBlock samples. weights[lane] scales that lane's 16-bit samples;
  // hat_decay is the hat envelope's factor per sample.
  void Render(const float* weights, float hat_decay, float* left, float* right, size_t n);

  // The host sets their parameter words before every Render.
  KickDrum kick{};
  SnareDrum snare{};
  MetalHat hat{};
  FmDrum fm{};

 private:
  TriggerPulse pulses_[kLaneCount];
  float hat_envelope_ = 0.0f;
  dsp::Svf<> fm_low_cut_;
  dsp::GateFlags gates_[kLaneCount][kMaxBlock] = {};
  int16_t drums_[kLaneCount][kMaxBlock] = {};
};

}  // namespace holmet
