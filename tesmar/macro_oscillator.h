#pragma once
#include <cstdint>

#include "tesmar/classic_oscillator.h"
#include "tesmar/shape_oscillator.h"

namespace tesmar {

// The 47 shapes; 0..12 are built from classic oscillators, the rest are the
// shape oscillator's digital shapes (SAW COMB uses both).
enum MacroShape : uint8_t {
  kShapeCsaw, kShapeMorph, kShapeSawSquare, kShapeFold, kShapeSquarePulse, kShapeSubSquare,
  kShapeSubSaw, kShapeSyncSquare, kShapeSyncSaw, kShapeTriangleSawTriple, kShapeSquareTriple,
  kShapeTriangleTriple, kShapeSineTriple, kShapeRing, kShapeSawSwarm, kShapeSawComb, kShapeToy,
  kShapeZeroLowPass, kShapeZeroPeak, kShapeZeroBandPass, kShapeZeroHighPass, kShapeVosim,
  kShapeVowel, kShapeVowelFof, kShapeHarmonics, kShapeFm, kShapeFeedbackFm, kShapeChaoticFm,
  kShapePlucked, kShapeBowed, kShapeBlown, kShapeFluted, kShapeStruckBell, kShapeStruckDrum,
  kShapeKick, kShapeCymbal, kShapeSnare, kShapeWavetables, kShapeWaveMap, kShapeWaveLine,
  kShapeWavePara, kShapeFilteredNoise, kShapeTwinHolmet, kShapeClockedNoise, kShapeGranular,
  kShapeParticles, kShapeDigitalModulation,
  kMacroShapeCount
};

// The sound source of voice 2: one oscillator of 47 shapes in 16-bit fixed
// point at 96 kHz. Pitch is in 1/128 semitone (7680 is middle C), TIMBRE
// and COLOR are 0..32767.
class MacroOscillator {
 public:
  static constexpr int kSampleRate = tesmar::kSampleRate;

  void Init();

  void SetParameters(int16_t timbre, int16_t color) {
    parameter_[0] = timbre;
    parameter_[1] = color;
  }
  void SetPitch(int16_t pitch) { pitch_ = pitch; }
  void SetShape(int shape) { shape_ = static_cast<MacroShape>(shape); }
  MacroShape shape() const { return shape_; }
  // Starts a new excitation in the shapes that are struck or plucked.
  void Strike() { shape_oscillator_.Strike(); }

  // n <= kMaxBlock samples; sync bytes as ClassicOscillator takes them.
  void Render(const uint8_t* sync, int16_t* out, int n);
  // Where the last block's output has its middle, in sample units; the
  // host subtracts it (see ShapeOscillator::centre).
  int32_t centre() const { return shape_ >= kShapeRing ? shape_oscillator_.centre() : 0; }

 private:
  using Renderer = void (MacroOscillator::*)(const uint8_t*, int16_t*, int);
  static const Renderer kMacroRenderTable[];

  void RenderCsaw(const uint8_t* sync, int16_t* out, int n);
  void RenderMorph(const uint8_t* sync, int16_t* out, int n);
  void RenderSawSqr(const uint8_t* sync, int16_t* out, int n);
  void RenderFold(const uint8_t* sync, int16_t* out, int n);
  void RenderSqrPulse(const uint8_t* sync, int16_t* out, int n);
  void RenderSub(const uint8_t* sync, int16_t* out, int n);
  void RenderSync(const uint8_t* sync, int16_t* out, int n);
  void RenderTriple(const uint8_t* sync, int16_t* out, int n);
  void RenderDigital(const uint8_t* sync, int16_t* out, int n);
  void RenderSawComb(const uint8_t* sync, int16_t* out, int n);

  // COLOR at sample j (0-based) of an n-sample ramp from the last block's.
  int32_t ColorAt(int j, int n) const;
  void EndColorRamp() { previous_parameter_[1] = parameter_[1]; }
  void PrepareShapeOscillator(int digital_shape);

  int16_t parameter_[2] = {};
  int16_t previous_parameter_[2] = {};
  int16_t pitch_ = 0;
  uint8_t sync_buffer_[kMaxBlock] = {};
  int16_t temp_buffer_[kMaxBlock] = {};
  int32_t lp_state_ = 0;
  ClassicOscillator oscillator_[3];
  ShapeOscillator shape_oscillator_;
  MacroShape shape_ = kShapeCsaw;
};

}  // namespace tesmar
