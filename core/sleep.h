#pragma once
#include <algorithm>
#include <cmath>

#include "core/host.h"

namespace talv {

// Voices and sends with nothing to say stop rendering until something could
// make them sound. Below this (-120 dBFS) a signal counts as silence.
constexpr float kSilenceFloor = 1e-6f;
// How long a voice or send stays silent before it sleeps: longer than any
// quiet gap within an engine's tail before it rises again, and than the
// echo's longest delay.
constexpr int kQuietBlocksBeforeSleep = 5 * kSampleRate / kBlockFrames;
// A droning engine held at zero by its amp envelope sleeps only if its level
// over the last second of the wait is within 1 dB of the first second's.
constexpr int kSteadyBlocks = kSampleRate / kBlockFrames;
constexpr float kSteadyRatio = 0.89f;

// Whether both channels of a block stay below the floor.
inline bool Silent(const float* left, const float* right, int frames) {
  float peak = 0.0f;
  for (int i = 0; i < frames; ++i) peak = std::max(peak, std::max(std::fabs(left[i]), std::fabs(right[i])));
  return peak < kSilenceFloor;
}

}  // namespace talv
