#pragma once
#include <cstdint>

#include "dsp/ramp.h"

namespace tesmar {

// The longest block any renderer of the module takes (its buffers hold it).
inline constexpr int kMaxBlock = 24;

enum class ClassicWaveform : uint8_t {
  kSaw,
  kVariableSaw,
  kCsaw,
  kSquare,
  kTriangle,
  kSine,
  kTriangleFold,
  kSineFold,
  kBuzz,
};

// One band-limited classic waveform. A sync byte k (1..129) beside a sample
// resets the phase at the fraction (k - 1)/128 of that sample; 0 is none.
class ClassicOscillator {
 public:
  void Init();

  void set_waveform(ClassicWaveform w) { waveform_ = w; }
  void set_pitch(int16_t pitch) { pitch_ = pitch; }
  // Width or fold amount; Csaw's notch position.
  void set_parameter(int16_t p) { parameter_ = p; }
  // Csaw's notch depth.
  void set_aux_parameter(int16_t p) { aux_parameter_ = p; }

  // n <= kMaxBlock samples; sync_out (may be null) receives the sync bytes
  // of this oscillator's own cycle starts, for a synced partner.
  void Render(const uint8_t* sync_in, int16_t* out, uint8_t* sync_out, int n);

 private:
  using Renderer = void (ClassicOscillator::*)(const uint8_t*, int16_t*, uint8_t*, int);
  static const Renderer kClassicWaveTable[];

  // The per-sample increment glides from the previous block's to this one's.
  dsp::Ramp<uint32_t> IncrementRamp(int n) const;

  template <class Wave>
  void RenderEdges(const Wave& wave, const uint8_t* sync_in, int16_t* out, uint8_t* sync_out, int n);
  void RenderSaw(const uint8_t* sync_in, int16_t* out, uint8_t* sync_out, int n);
  void RenderVariableSaw(const uint8_t* sync_in, int16_t* out, uint8_t* sync_out, int n);
  void RenderCsaw(const uint8_t* sync_in, int16_t* out, uint8_t* sync_out, int n);
  void RenderSquare(const uint8_t* sync_in, int16_t* out, uint8_t* sync_out, int n);
  void RenderTriangle(const uint8_t* sync_in, int16_t* out, uint8_t* sync_out, int n);
  void RenderSine(const uint8_t* sync_in, int16_t* out, uint8_t* sync_out, int n);
  void RenderTriangleFold(const uint8_t* sync_in, int16_t* out, uint8_t* sync_out, int n);
  void RenderSineFold(const uint8_t* sync_in, int16_t* out, uint8_t* sync_out, int n);
  void RenderBuzz(const uint8_t* sync_in, int16_t* out, uint8_t* sync_out, int n);
  template <bool kSine>
  void RenderFold(const uint8_t* sync_in, int16_t* out, int n);

  uint32_t phase_ = 0;
  uint32_t phase_increment_ = 1;
  uint32_t previous_phase_increment_ = 0;
  bool high_ = false;
  int16_t parameter_ = 0;
  int16_t previous_parameter_ = 0;
  int16_t aux_parameter_ = 0;
  int16_t discontinuity_depth_ = -16383;
  int16_t pitch_ = 7680;
  int32_t next_sample_ = 0;
  ClassicWaveform waveform_ = ClassicWaveform::kSaw;
  ClassicWaveform previous_waveform_ = ClassicWaveform::kSaw;
};

}  // namespace tesmar
