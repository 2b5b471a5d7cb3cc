#pragma once
#include <cstddef>
#include <cstdint>

#include "dsp/svf.h"

namespace fendra {

// The module's own carrier: sine, triangle, saw, pulse train or filtered
// noise, band-limited where it has corners.
class CarrierOscillator {
 public:
  enum Shape : int { kSineShape, kTriangleShape, kSawShape, kPulseTrainShape, kNoiseShape, kShapeCount };

  void Init(float sample_rate);
  // Renders n samples at the note's pitch; returns the gain the vocoder
  // applies to this output.
  float Render(int shape, float note, float* out, size_t n);

 private:
  using Renderer = float (CarrierOscillator::*)(float, float*, size_t);
  static const Renderer kCarrierShapeTable[kShapeCount];

  float RenderSine(float target, float* out, size_t n);
  float RenderTriangle(float target, float* out, size_t n);
  float RenderSaw(float target, float* out, size_t n);
  float RenderPulseTrain(float target, float* out, size_t n);
  float RenderNoise(float target, float* out, size_t n);
  // One step of the band-limited saw: the sample to output, one late.
  float SawStep();

  uint8_t high_;
  float phase_;
  float frequency_;
  float frequency_step_;
  float pending_;
  float filter_;
  float previous_;
  dsp::Svf<> noise_filter_;
};

}  // namespace fendra
