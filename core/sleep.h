#pragma once
#include <algorithm>
#include <bit>
#include <cstdint>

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

// Whether both channels of a block stay below the floor; worked out on the
// bits, so that it runs in lanes. A NaN counts as sound.
inline bool Silent(const float* left, const float* right, int frames) {
  constexpr int32_t kFloorBits = std::bit_cast<int32_t>(kSilenceFloor);
  int32_t peak = 0;
  for (int i = 0; i < frames; ++i) {
    peak = std::max(peak, std::bit_cast<int32_t>(left[i]) & 0x7FFFFFFF);
    peak = std::max(peak, std::bit_cast<int32_t>(right[i]) & 0x7FFFFFFF);
  }
  return peak < kFloorBits;
}

}  // namespace talv
