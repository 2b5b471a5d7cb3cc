#pragma once

// Corrections that band-limit the corners of naive waveforms. A
// discontinuity a fraction t of a sample ago (0..1) is spread over the sample
// being finished ("this") and the one after it ("next").
namespace vornel {

// A step of height 1.
inline float StepThis(float t) { return 0.5f * t * t; }
inline float StepNext(float t) { return -0.5f * (1.0f - t) * (1.0f - t); }
// A step of height h: its share of this sample into `current`, of the next
// into `next`.
inline void AddStep(float& current, float& next, float t, float h) {
  current += h * StepThis(t);
  next += h * StepNext(t);
}

// A change of slope by 1 per sample.
inline float SlopeNext(float t) {
  const float h = 0.5f * t;
  const float h2 = h * h;
  return 0.1875f - h + 1.5f * h2 - h2 * h2;
}
inline float SlopeThis(float t) { return SlopeNext(1.0f - t); }

}  // namespace vornel
