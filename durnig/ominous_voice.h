#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "dsp/chamberlin.h"
#include "dsp/gate_flags.h"
#include "dsp/polyphase_fir.h"
#include "dsp/svf.h"
#include "durnig/contour_envelope.h"
#include "durnig/patch.h"
#include "durnig/rates.h"

namespace durnig {

// A phase-modulation pair at 256 kHz; the input adds to the carrier's
// modulation. Its steps form one long chain through the feedback, so a voice
// runs its oscillators' steps interleaved.
class FmOscillator {
 public:
  // A block's tuning and its index's glide over n steps.
  struct Block {
    uint32_t carrier_step;
    uint32_t modulator_step;
    float depth;
    float feedback_depth;
    float index_step;
  };
  // pitch in semitones, ratio 0..1 (the modulator's offset), feedback and
  // index target as the voice gives them.
  Block Prepare(size_t n, float pitch, float ratio, float feedback, float index_target) const;
  // Defined inline beside its one caller, the voice's loop.
  inline float Step(const Block& block, float input);

 private:
  float index_ = 0.0f;
  float last_output_ = 0.0f;
  uint32_t carrier_phase_ = 0;
  uint32_t modulator_phase_ = 0;
};

// The 8:1 decimator's low-pass: 101 symmetric taps summing to 1.0049.
extern const std::array<float, 101> kDecimatorTaps;

// 256 kHz to 32 kHz: n samples from 8n. Latency 43 input samples (5.375
// output samples).
using Decimator8 = dsp::FirDecimator<8, kDecimatorTaps>;

// Places a block in the stereo field, swaying slowly and blending in a
// softened copy as it moves.
class Panner {
 public:
  void Init(float centre_offset);
  // Adds the block into centre and sides.
  void Process(const float* in, float* centre, float* sides, size_t count);

  float phase = 0.0f;   // 0..1
  float amount = 0.0f;

 private:
  static constexpr int kMaxBlock = kBlockSize;
  float centre_offset_ = 0.0f;
  float gain_left_ = 0.0f;
  float gain_right_ = 0.0f;
  dsp::Chamberlin low_pass_;
  float filtered_[kMaxBlock] = {};
};

// Replaces the object voice: two phase-modulation oscillators driven by the
// blow and strike inputs, through morphing filters and panners.
class OminousVoice {
 public:
  static constexpr int kMaxBlock = kBlockSize;
  static constexpr int kOversampling = Decimator8::kFactor;

  void Init();
  // Clears and writes count (at most kMaxBlock) samples of raw, centre, sides.
  void Process(const ObjectPatch& patch, bool gate, const float* blow_in, const float* strike_in,
               float* raw, float* centre, float* sides, float note, float strength,
               size_t count);

 private:
  struct Channel {
    float last_input = 0.0f;
    float vca = 0.0f;
    FmOscillator oscillator;
    dsp::Chamberlin anti_alias;
    Decimator8 decimator;
    dsp::Svf<> low_cut;
    dsp::Svf<> filter;
    Panner panner;
  };

  dsp::GateFlags gate_flags_ = dsp::kGateLow;
  ContourEnvelope envelope_;
  float previous_level_ = 0.0f;
  float damping_ = 0.0f;
  float bow_timbre_ = 0.0f;
  Channel channels_[2];
  float upsampled_[2][kMaxBlock * kOversampling] = {};
  float oscillator_out_[2][kMaxBlock * kOversampling] = {};
  float decimated_[kMaxBlock] = {};
};

}  // namespace durnig
