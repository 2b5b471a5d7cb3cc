#pragma once
#include <cstddef>
#include <cstdint>

#include "dsp/frames.h"
#include "fendra/carrier_oscillator.h"
#include "fendra/input_amplifier.h"
#include "fendra/modulator_oscillator.h"
#include "fendra/oversampling.h"
#include "fendra/quadrature.h"
#include "fendra/vocoder.h"

// Cross-modulates an internal carrier with a modulator signal: six morphing
// algorithms at six times the rate, then the dry modulator, then a vocoder;
// or, switched over, a single-sideband frequency shifter.
namespace fendra {

// Written by the host before every Process; floats 0..1 unless noted.
struct ModulationParameters {
  uint8_t bypass;
  uint8_t frequency_shift;
  float carrier_drive;
  float modulator_drive;
  float algorithm;
  float timbre;
  float shift;
  float shift_offset;
  float phase;
  float note;           // carrier pitch in semitones
  int32_t carrier_shape;  // 1 sine, 2 triangle, 3 saw
};

class MetaModulator {
 public:
  ModulationParameters parameters;

  // Once, on a zeroed object.
  void Init(float sample_rate);
  // n <= kMaxBlock frames; the modulator is channel r of the input, the
  // result channel l of the output.
  void Process(const dsp::ShortFrame* in, dsp::ShortFrame* out, size_t n);
  // The carrier's pitch for the parameters' note, in cycles per sample.
  float CarrierFrequency() const;

  using Blend = void (MetaModulator::*)(const float* modulator, const float* carrier, float* out,
                                        size_t count, float blend_start, float blend_end,
                                        float parameter_start, float parameter_end);
  // Algorithm kAlgorithm crossfaded into the next one by the blend.
  template <int kAlgorithm>
  void BlendPair(const float* modulator, const float* carrier, float* out, size_t count, float b0, float b1,
                 float p0, float p1);

 private:
  // The parameters of the last block, where this block's ramps start.
  struct Previous {
    float carrier_drive, modulator_drive, algorithm, timbre, shift, shift_offset, phase, note;
    int32_t carrier_shape;
  };

  void RenderCarrier(float vocoder_mix, size_t n);
  void ProcessFrequencyShifter(const dsp::ShortFrame* in, dsp::ShortFrame* out, size_t n);
  void KeepParameters();

  Previous previous_;
  InputAmplifier amplifier_;
  Upsampler1To6 carrier_upsampler_;
  Upsampler1To6 modulator_upsampler_;
  Downsampler6To1 downsampler_;
  CarrierOscillator primary_;
  CarrierOscillator secondary_;
  QuadratureOscillator quadrature_;
  HilbertTransformer hilbert_;
  float feedback_;
  Vocoder vocoder_;
  float carrier_[kMaxBlock];
  float modulator_[kMaxBlock];
  float aux_[kMaxBlock];
  float carrier_6_[kOversampling * kMaxBlock];
  float modulator_6_[kOversampling * kMaxBlock];
  float in_phase_[kMaxBlock];
  float quadrature_out_[kMaxBlock];
};

}  // namespace fendra
