/*
 * Renders a drum from one sine whose pitch is raised by two falling envelopes and bent by the
 * voice's own last sample. The sine is then mixed with noise or overdriven, and scaled by a third
 * envelope. Envelope phases climb and stay at the top, where the level is 0, so the voice is
 * silent before its first hit and after its decay.
 */
#include "dsp/gate_flags.h"
#include "dsp/random.h"
#include "holmet/drum_voices.h"
#include "holmet/tables.h"

namespace holmet {
namespace {

constexpr uint32_t kSweepIncrement = 4473924;  // 2^32 / 960: a 20 ms sweep

// A wrapped sum is smaller than a; holding it at the top keeps a finished envelope from starting
// over.
uint32_t AddSaturating(uint32_t a, uint32_t b) {
  const uint32_t sum = a + b;
  return sum < a ? 0xFFFFFFFFu : sum;
}

// The falling envelope: 65535 at phase 0, 0 at the top.
int32_t Falling(uint32_t phase) { return 65535 - ExpoEnvelope(phase); }

}  // namespace

void FmDrum::Init() {
  previous_output = 0;
  carrier_phase = 0;
  pitch_envelope_phase = 0xFFFFFFFFu;
  amplitude_envelope_phase = 0xFFFFFFFFu;
  sweep_phase = 0;
  phase_increment = 0;
}

// The pitch runs from 3072 to 12287 in 1/128 semitone, notes 24 to 96. The extra sweep is full up
// to a quarter of the range, then fades: 0x4000 gives 2048 - 1024 = 1024 and 0x8000 gives 0, so
// neither border jumps.
void FmDrum::SetFrequency(uint16_t u) {
  frequency_word = static_cast<uint16_t>(((static_cast<uint32_t>(u) * 9) >> 6) + 3072);
  if (u <= 0x4000) {
    sweep_word = 1024;
  } else if (u <= 0x8000) {
    sweep_word = static_cast<uint16_t>(2048 - (u >> 4));
  } else {
    sweep_word = 0;
  }
}

void FmDrum::SetFmAmount(uint16_t u) { fm_amount = static_cast<uint16_t>(((u >> 2) * 3) >> 2); }

// The pitch word is half the amplitude word, so one control moves both envelopes together.
void FmDrum::SetDecay(uint16_t u) {
  amplitude_decay = static_cast<uint16_t>((u >> 1) + 16384);
  pitch_decay = static_cast<uint16_t>((u >> 2) + 8192);
}

// The two halves exclude each other and both reach 0 at the middle. Squaring makes the effect grow
// slowly from there, up to 40955 for noise and 65532 for overdrive.
void FmDrum::SetNoise(uint16_t u) {
  if (u >= 0x8000) {
    const uint32_t d = u - 32768u;
    noise = static_cast<uint16_t>(((d * d) >> 17) * 5);
    overdrive = 0;
  } else {
    const uint32_t d = 32767u - u;
    noise = 0;
    overdrive = static_cast<uint16_t>((d * d) >> 14);
  }
}

void FmDrum::Process(const uint8_t* gate_flags, int16_t* out, size_t n) {
  const uint32_t amplitude_increment = DecayToIncrement(amplitude_decay);
  const uint32_t pitch_increment = DecayToIncrement(pitch_decay);
  for (size_t i = 0; i < n; ++i) {
    if (gate_flags[i] & dsp::kGateRising) {
      amplitude_envelope_phase = 0;
      // Amplitude is advanced further down in this same sample, the other two only in the else
      // branch, so they start one step in to stay level with it.
      pitch_envelope_phase = pitch_increment;
      sweep_phase = kSweepIncrement;
      carrier_phase = (static_cast<uint32_t>(fm_amount) * 16383) >> 16;
    } else {
      pitch_envelope_phase = AddSaturating(pitch_envelope_phase, pitch_increment);
      sweep_phase = AddSaturating(sweep_phase, kSweepIncrement);
    }
    // Counted from the block's end: with n = 24 the pitch is renewed at samples 3, 7 and so on to
    // 23. A hit in between keeps the old increment until then.
    if ((n - 1 - i) % 4 == 0) {
      // The largest sum, 12287 + 12286 + 511, still fits the int16_t cast below.
      const int32_t pitch = frequency_word + ((Falling(sweep_phase) * sweep_word) >> 15) +
                            ((Falling(pitch_envelope_phase) * fm_amount) >> 16) +
                            (previous_output >> 6);
      phase_increment = PitchToIncrement(static_cast<int16_t>(pitch));
    }
    carrier_phase += phase_increment;
    int32_t s = SineAt(carrier_phase);
    if (noise != 0) {
      const int32_t word = static_cast<int32_t>(dsp::Random::NextWord()) >> 16;
      s = static_cast<int16_t>((static_cast<int64_t>(65535 - noise) * s + static_cast<int64_t>(noise) * word) >> 16);
    }
    amplitude_envelope_phase = AddSaturating(amplitude_envelope_phase, amplitude_increment);
    int64_t v = static_cast<int64_t>(Falling(amplitude_envelope_phase)) * s;
    if (overdrive != 0) {
      // Envelope times sample stays within 32 bits, so the cast loses nothing. The top ten bits
      // pick the entry, and flipping the sign bit puts silence at 512, the table's centre; the
      // next six bits interpolate.
      const auto bits = static_cast<uint32_t>(static_cast<int32_t>(v));
      const uint32_t k = (bits >> 22) ^ 512;
      const int32_t r = static_cast<int32_t>((bits >> 6) & 0xFC00);
      const int32_t a = kOverdriveTable[k];
      const int32_t o = a + (((kOverdriveTable[k + 1] - a) * r) >> 16);
      v = static_cast<int64_t>(o) * overdrive + (v >> 16) * (65535 - overdrive);
    }
    const int32_t sample = dsp::Saturate32(v) >> 16;
    previous_output = static_cast<int16_t>(sample);
    out[i] = previous_output;
  }
}

}  // namespace holmet
