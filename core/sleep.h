#pragma once
#include <cmath>

#include "core/host.h"

namespace talv {

// Voices and sends with nothing to say stop rendering until something could
// make them sound. Below this (-100 dBFS) a signal counts as silence: 10 dB
// under the 16-bit output's last bit, so that even through the loudest
// strip and master (+8.7 dB) what sleeping cuts stays under it.
constexpr float kSilenceFloor = 1e-5f;
constexpr int kBlocksPerSecond = kSampleRate / kBlockFrames;
// How long a voice stays silent before it sleeps: longer than the quiet
// gaps of a tail that beats or flutters near the floor before it rises
// again.
constexpr int kVoiceQuietBlocks = 2 * kBlocksPerSecond;
// A droning engine held at zero by its amp envelope sleeps only if its level
// over the last second of the wait is within 1 dB of the first second's: a
// ring dying behind the closed envelope is no drone.
constexpr int kSteadyBlocks = kBlocksPerSecond;
constexpr float kSteadyRatio = 0.89f;
static_assert(kVoiceQuietBlocks >= 2 * kSteadyBlocks);
// How long sends A and C stay silent before they sleep: longer than any
// loop inside the texture processor (its reverb, pitch shifter, spectral
// frames) and the send reverb. Send A also waits for its recording to hold
// only silence, send B for its echo line (fx_rack.cpp).
constexpr int kSendQuietBlocks = kBlocksPerSecond;

// Whether both channels of `frames` frames stay below the floor; a NaN
// counts as sound. kFrames fixed, so that the loop runs in lanes.
template <int kFrames>
bool SilentFrames(const float* left, const float* right, int frames = kFrames) {
  int loud = 0;
  for (int i = 0; i < (kFrames > 0 ? kFrames : frames); ++i) {
    loud |= !(std::fabs(left[i]) < kSilenceFloor);
    loud |= !(std::fabs(right[i]) < kSilenceFloor);
  }
  return loud == 0;
}

inline bool Silent(const float* left, const float* right, int frames) {
  return frames == kBlockFrames ? SilentFrames<kBlockFrames>(left, right)
                                : SilentFrames<0>(left, right, frames);
}

}  // namespace talv
