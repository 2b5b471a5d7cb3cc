/*
 * Declares integer drum models that share one pattern: a setter turns a control word into stored
 * coefficients, and Process reads them for a whole block while carrying filter, pulse and phase
 * state over to the next. Init comes first, and FmDrum's Init resets only its running state, so
 * its setters must also be called before Process. The kick and snare excite resonant filters with
 * short pulses, the hat filters square waves, and the FM drum bends a sine.
 */
#pragma once
#include <cstddef>
#include <cstdint>

#include "dsp/delayed_pulse.h"
#include "holmet/drum_parts.h"

// Four fixed-point drum voices at 48 kHz. Each renders 16-bit samples from
// one gate-flag byte per sample and starts a hit on every rising flag.
// Parameter words are 16 bits: u 0..65535, s -32768..32767.
namespace holmet {

class KickDrum {
 public:
  void Init();
  void SetFrequency(int16_t s);
  void SetPunch(uint16_t u);
  void SetTone(uint16_t u);
  void SetDecay(uint16_t u);
  void Process(const uint8_t* gate_flags, int16_t* out, size_t n);

  dsp::DelayedPulse main_pulse;
  dsp::DelayedPulse dip_pulse;
  dsp::DelayedPulse attack_pulse;
  StateVariableFilter resonator;
  int32_t frequency_word;
  // Share of the remaining gap that output_state closes per sample, in 1/32768.
  int32_t tone_word;
  int32_t output_state;
};

class SnareDrum {
 public:
  void Init();
  void SetFrequency(int16_t s);
  void SetTone(uint16_t u);
  void SetSnappy(uint16_t u);
  void SetDecay(uint16_t u);
  void Process(const uint8_t* gate_flags, int16_t* out, size_t n);

  dsp::DelayedPulse strike_pulse;
  dsp::DelayedPulse low_pulse;
  dsp::DelayedPulse high_pulse;
  dsp::DelayedPulse snappy_pulse;
  StateVariableFilter body_0;
  StateVariableFilter body_1;
  StateVariableFilter noise_filter;
  int32_t gain_0;
  int32_t gain_1;
  uint16_t snappy_word;
};

class MetalHat {
 public:
  void Init();
  void Process(const uint8_t* gate_flags, int16_t* out, size_t n);

  StateVariableFilter colour_filter;
  StateVariableFilter air_filter;
  dsp::DelayedPulse envelope;
  // Each wraps at 2^32, one full cycle.
  uint32_t phases[6];
};

class FmDrum {
 public:
  void Init();
  void SetFrequency(uint16_t u);
  void SetFmAmount(uint16_t u);
  void SetDecay(uint16_t u);
  void SetNoise(uint16_t u);
  void Process(const uint8_t* gate_flags, int16_t* out, size_t n);

  uint16_t sweep_word;
  uint16_t frequency_word;
  uint16_t fm_amount;
  uint16_t amplitude_decay;
  uint16_t pitch_decay;
  uint16_t noise;
  uint16_t overdrive;
  // Fed back into the pitch, so it must survive from block to block.
  int16_t previous_output;
  uint32_t carrier_phase;
  uint32_t pitch_envelope_phase;
  uint32_t amplitude_envelope_phase;
  uint32_t sweep_phase;
  // Kept between pitch updates, which come only every fourth sample.
  uint32_t phase_increment;
};

}  // namespace holmet
