#pragma once
#include <cmath>

#include "dsp/svf.h"
#include "dsp/tan_pi.h"

// What a sound leaves below the audio band (a sideband on 0 Hz, the offset
// of a lopsided wave or a feedback loop, a slow beat), which an envelope
// would switch on and off as a thump, goes through two Butterworth poles
// under its lowest tone: at a share of that tone that leaves it whole, never
// above the audio band's foot.
namespace dsp {

inline constexpr float kLowCutShare = 0.3f;
inline constexpr float kLowCutHz = 20.0f;

// The corner in cycles per sample under a lowest tone of `tone` cycles per
// sample at `sample_rate`.
inline float LowCutCorner(float tone, float sample_rate) {
  return std::fmin(kLowCutShare * tone, kLowCutHz / sample_rate);
}

// `filter` tuned as that low cut; its high-pass output is the sound.
template <int kChannels>
void TuneLowCut(Svf<kChannels>& filter, float tone, float sample_rate) {
  filter.Set(TanPi3(LowCutCorner(tone, sample_rate)), kSvfButterworth);
}

}  // namespace dsp
