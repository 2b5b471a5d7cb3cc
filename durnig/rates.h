#pragma once

namespace durnig {

// The synthesizer's rate and the largest block every part handles.
inline constexpr float kSampleRate = 32000.0f;
inline constexpr int kBlockSize = 16;

}  // namespace durnig
