#pragma once

// The host's fixed rates and sizes, shared by the engine, the adapters, the
// recorder and the interface.
namespace talv {

constexpr int kSampleRate = 48000;
constexpr float kSampleRateF = static_cast<float>(kSampleRate);
constexpr int kBlockFrames = 192;
constexpr int kSliceFrames = 24;
constexpr int kSlicesPerBlock = kBlockFrames / kSliceFrames;
constexpr int kVoiceCount = 8;
constexpr int kSamplesPerMinute = 60 * kSampleRate;
// Phase increment per sample of A4, note 69.
constexpr float kA4Increment = 440.0f / kSampleRateF;

}  // namespace talv
