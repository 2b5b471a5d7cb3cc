/*
 * Shifts pitch in place by reading recent input at two delays, half of `size` apart, that drift by
 * 1 - ratio samples per frame.
 */
#include "mesvik/pitch_shifter.h"

#include <cstring>

#include "dsp/float_to_short.h"

namespace mesvik {
namespace {

constexpr int kMask = PitchShifter::kMemorySize - 1;
constexpr int kOtherSide = PitchShifter::kMemorySize / 2;

}  // namespace

void PitchShifter::Init(int16_t* memory) {
  memory_ = memory;
  Clear();
  phase_ = 0.0f;
  size = 2047.0f;
}

void PitchShifter::Clear() {
  std::memset(memory_, 0, sizeof(int16_t) * kMemorySize);
  position_ = 0;
}

void PitchShifter::Process(dsp::FloatFrame& frame) {
  // Stepping down puts older samples at higher indices, so a tap adds its delay.
  position_ = (position_ - 1) & kMask;
  phase_ += (1.0f - ratio) / size;
  if (phase_ >= 1.0f) phase_ -= 1.0f;
  if (phase_ <= 0.0f) phase_ += 1.0f;
  memory_[position_] = dsp::FloatToShort(frame.l, 32768.0f);
  // Delays must stay below 2048: at that distance the left channel's slot already holds this right
  // sample.
  memory_[position_ ^ kOtherSide] = dsp::FloatToShort(frame.r, 32768.0f);

  float d1 = phase_ * size;
  float d2 = d1 + size * 0.5f;
  if (d2 >= size) d2 -= size;
  auto tap = [this](float delay, int side) {
    const int i = static_cast<int>(delay);
    const float f = delay - static_cast<float>(i);
    const float a = memory_[((position_ + i) & kMask) ^ side];
    const float b = memory_[((position_ + i + 1) & kMask) ^ side];
    return (a + (b - a) * f) * (1.0f / 32768.0f);
  };
  // A tap's weight reaches zero where its delay jumps: d1 at phase 0 or 1, d2 at 0.5.
  const float t = phase_ < 0.5f ? 2.0f * phase_ : 2.0f * (1.0f - phase_);
  frame.l = t * tap(d1, 0) + (1.0f - t) * tap(d2, 0);
  frame.r = t * tap(d1, kOtherSide) + (1.0f - t) * tap(d2, kOtherSide);
}

}  // namespace mesvik
