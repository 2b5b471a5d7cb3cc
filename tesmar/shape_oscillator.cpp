/*
 * Runs one block of a digital shape and keeps the mean its wave stands off zero by. Render settles
 * the shape number, clears everything on a shape change, turns the pitch into an increment and a
 * period, then calls the renderer from a table. The mean is a running sum over a ring, with a
 * window sized in whole cycles of the note. Reset clears ring and sum together, because the sum
 * holds only while it matches the ring.
 */
#include "tesmar/shape_oscillator.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "tesmar/pitch.h"

namespace tesmar {

void RunningMean::Fit(const int16_t* ring, int32_t n) {
  constexpr uint32_t kMask = kDelayWords - 1;
  // write is the next free slot, so the newest value sits at write - 1 and growing takes in older
  // ones.
  for (; length < n; ++length) sum += ring[(write - length - 1) & kMask];
  for (; length > n; --length) sum -= ring[(write - length) & kMask];
}

void RunningMean::Push(int16_t* ring, int32_t v) {
  constexpr uint32_t kMask = kDelayWords - 1;
  // v has to fit 16 bits: the sum takes it whole, but the ring keeps the cast that is subtracted
  // later.
  sum += v - ring[(write - length) & kMask];
  ring[write++ & kMask] = static_cast<int16_t>(v);
  filled = std::min(filled + 1, static_cast<int32_t>(kMask));
}

// Indexed by DigitalShape, so the order must follow the enum; the assertion in Render checks only
// the count.
const ShapeOscillator::Renderer ShapeOscillator::kShapeRenderTable[] = {
    &ShapeOscillator::RenderRing,        &ShapeOscillator::RenderSawSwarm,
    &ShapeOscillator::RenderComb,        &ShapeOscillator::RenderToy,
    &ShapeOscillator::RenderZeroFilter,  &ShapeOscillator::RenderZeroFilter,
    &ShapeOscillator::RenderZeroFilter,  &ShapeOscillator::RenderZeroFilter,
    &ShapeOscillator::RenderVosim,       &ShapeOscillator::RenderVowel,
    &ShapeOscillator::RenderVowelFof,    &ShapeOscillator::RenderHarmonics,
    &ShapeOscillator::RenderFm,          &ShapeOscillator::RenderFeedbackFm,
    &ShapeOscillator::RenderChaoticFm,   &ShapeOscillator::RenderPlucked,
    &ShapeOscillator::RenderBowed,       &ShapeOscillator::RenderBlown,
    &ShapeOscillator::RenderFluted,      &ShapeOscillator::RenderStruckBell,
    &ShapeOscillator::RenderStruckDrum,  &ShapeOscillator::RenderKick,
    &ShapeOscillator::RenderCymbal,      &ShapeOscillator::RenderSnare,
    &ShapeOscillator::RenderWavetables,  &ShapeOscillator::RenderWaveMap,
    &ShapeOscillator::RenderWaveLine,    &ShapeOscillator::RenderWavePara,
    &ShapeOscillator::RenderFiltNoise,   &ShapeOscillator::RenderTwinHolmet,
    &ShapeOscillator::RenderClockedNoise, &ShapeOscillator::RenderGranular,
    &ShapeOscillator::RenderParticles,   &ShapeOscillator::RenderDigiMod,
};

void ShapeOscillator::Init() {
  parameter_[0] = parameter_[1] = 0;
  previous_parameter_[0] = previous_parameter_[1] = 0;
  smoothed_parameter_ = 0;
  pitch_ = 0;
  shape_ = previous_shape_ = kDigitalRing;
  Reset();
}

void ShapeOscillator::Reset() {
  state_ = ShapeState{};
  centre_ = 0;
  std::memset(delay_line_, 0, sizeof(delay_line_));
  phase_ = 0;
  // Both flags go up so that a new shape sets itself up and can start sounding without a call to
  // Strike.
  init_ = strike_ = true;
}

bool ShapeOscillator::TakeStrike() {
  const bool struck = strike_;
  strike_ = false;
  return struck;
}

ShapeOscillator::MeanWindow ShapeOscillator::WholeCycles(uint32_t period, int64_t cycles) {
  constexpr int64_t kLongest = int64_t{kDelayWords - 1} << 16;
  const int64_t cycle = period ? period : 1;
  const bool fits = cycle <= kLongest;
  int64_t span = cycles * cycle;
  // A span too long is cut to the whole cycles that fit: 100 cycles of 100 samples become 81, or
  // 8100 samples.
  if (span > kLongest) span = fits ? kLongest / cycle * cycle : kLongest;
  return {std::max(static_cast<int32_t>((span + 32768) >> 16), 1), fits};
}

int32_t ShapeOscillator::WindowSpanning(uint32_t period, int32_t samples) {
  const int64_t span = int64_t{samples} << 16;
  return WholeCycles(period, period ? (span + period - 1) / period : 1).length;
}

void ShapeOscillator::CentreOnMean(int32_t least) {
  const RunningMean& m = state_.running_mean;
  // Until the window has filled, the sum is divided by the values written, as the other slots are
  // still zero.
  const int32_t held = std::min(m.filled, m.length);
  if (held >= least) centre_ = m.sum / std::max(held, 1);
}

void ShapeOscillator::Render(const uint8_t* sync, int16_t* out, int n) {
  static_assert(std::size(kShapeRenderTable) == kDigitalShapeCount);
  if (shape_ >= kDigitalShapeCount) shape_ = kDigitalRing;
  if (shape_ >= kDigitalFm && shape_ <= kDigitalChaoticFm) {
    // The FM ratios snap to musical intervals.
    const int32_t color = parameter_[1] < 0 ? 0 : parameter_[1];
    const int32_t i = color >> 8;
    const int32_t a = kFmRatioQuantizer[i];
    const int32_t b = kFmRatioQuantizer[i + 1];
    parameter_[1] = static_cast<int16_t>(a + ((b - a) * (color & 255) >> 8));
  }
  if (shape_ != previous_shape_) {
    Reset();
    previous_shape_ = shape_;
  }
  // Taken before pitch_ is limited, so a note below 0 keeps its own increment and period.
  phase_increment_ = IncrementFromPitch(pitch_);
  delay_ = PeriodFromPitch(pitch_);
  pitch_ = static_cast<int16_t>(pitch_ < 0 ? 0 : (pitch_ > 17920 ? 17920 : pitch_));
  const Renderer render = kShapeRenderTable[shape_];
  (this->*render)(sync, out, n);
}

}  // namespace tesmar
