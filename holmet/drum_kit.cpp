#include "holmet/drum_kit.h"

#include "dsp/low_cut.h"
#include "holmet/tables.h"

namespace holmet {
namespace {

// The FM drum bends its pitch by its own output, up on its upper half-waves
// and down on its lower ones, so its lower half-waves last longer and the
// wave stands below zero by up to a tenth of its height (a fifth with the
// overdrive's square wave at FM NOISE 0): an offset that follows the drum's
// envelope, a thump below the audio band. A low cut under its pitch takes
// it out of the FM lane alone, after its 16-bit samples, which stay as they
// were; the kick keeps its low end.
constexpr float kSampleRate = 48000.0f;  // the kit plays at the host's rate
constexpr float kTwoTo32 = 4294967296.0f;

}  // namespace

void TriggerPulse::Init() {
  countdown_ = 0;
  previous_ = dsp::kGateLow;
  retrigger_ = false;
}

void TriggerPulse::Trigger() {
  // A hit while the last pulse is still high would only lengthen it: drop the
  // gate for one sample so that it rises again. Hits within one block arrive
  // together and stay one hit.
  if (previous_ & dsp::kGateHigh) retrigger_ = true;
  countdown_ = kFrames;
}

void TriggerPulse::Render(dsp::GateFlags* flags, size_t n) {
  dsp::GateFlags p = previous_;
  for (size_t i = 0; i < n; ++i) {
    const bool high = countdown_ >= 1 && !retrigger_;
    if (high) --countdown_;
    retrigger_ = false;
    p = dsp::NextGateFlags(p, high);
    flags[i] = p;
  }
  previous_ = p;
}

void DrumKit::Init() {
  kick.Init();
  snare.Init();
  hat.Init();
  fm.Init();
  for (TriggerPulse& pulse : pulses_) pulse.Init();
  hat_envelope_ = 0.0f;
  fm_low_cut_.Reset();
}

void DrumKit::Trigger(int lane) {
  pulses_[lane].Trigger();
  if (lane == kHatLane) hat_envelope_ = 1.0f;
}

void DrumKit::Render(const float* weights, float hat_decay, float* left, float* right, size_t n) {
  for (int lane = 0; lane < kLaneCount; ++lane) pulses_[lane].Render(gates_[lane], n);
  kick.Process(gates_[kKickLane], drums_[kKickLane], n);
  snare.Process(gates_[kSnareLane], drums_[kSnareLane], n);
  hat.Process(gates_[kHatLane], drums_[kHatLane], n);
  fm.Process(gates_[kFmLane], drums_[kFmLane], n);
  const float fm_pitch = static_cast<float>(PitchToIncrement(static_cast<int16_t>(fm.frequency_word))) / kTwoTo32;
  dsp::TuneLowCut(fm_low_cut_, fm_pitch, kSampleRate);
  // Kick and FM drum in the centre, the snare leaning left, the hat right.
  for (size_t i = 0; i < n; ++i) {
    hat_envelope_ *= hat_decay;
    const float fm_part = fm_low_cut_.Process(static_cast<float>(drums_[kFmLane][i])).hp;
    const float centre = weights[kKickLane] * drums_[kKickLane][i] + weights[kFmLane] * fm_part;
    const float snare_part = weights[kSnareLane] * drums_[kSnareLane][i];
    const float hat_part = weights[kHatLane] * hat_envelope_ * drums_[kHatLane][i];
    left[i] = 0.7f * (1.1f * snare_part + 0.8f * hat_part + centre);
    right[i] = 0.7f * (0.9f * snare_part + 1.2f * hat_part + centre);
  }
}

}  // namespace holmet
