/*
 * Hits a resonant filter with a group of pulses and lets its band-pass ring as the drum's body. A
 * rising gate fires all three pulses; while attack_pulse waits, the pitch stands 17 semitones
 * higher, which gives the attack its snap. The ringing and a little of the raw excitation then
 * pass a one-pole low-pass set by the tone word.
 */
#include "dsp/gate_flags.h"
#include "holmet/drum_voices.h"

namespace holmet {

void KickDrum::Init() {
  main_pulse = {0, 3340, 0, 0, 0};
  dip_pulse = {48, 3072, 0, 0, 0};
  attack_pulse = {192, 4093, 0, 0, 0};
  resonator = {};
  resonator.Set(4224, 30593, 255);
  frequency_word = 3968;
  tone_word = 12800;
  output_state = 0;
}

// Seven semitones either way around note 31.
void KickDrum::SetFrequency(int16_t s) { frequency_word = ((s * 896) >> 15) + 3968; }

// A fourth-power curve from 0 to 255: u = 32768 gives 16. Step reads punch directly, so no dirty
// mark is needed.
void KickDrum::SetPunch(uint16_t u) {
  const uint32_t square = (static_cast<uint32_t>(u) * u) >> 16;
  resonator.punch = static_cast<int32_t>((square * square) >> 24);
}

// From 512 to 49661; above 32768 the low-pass steps past its target but still settles, as the
// factor stays below 2.
void KickDrum::SetTone(uint16_t u) {
  tone_word = static_cast<int32_t>(((static_cast<uint32_t>(u) * u) >> 18) * 3 + 512);
}

// A cubic curve from 16257 to 32640, finest at the long end; u = 32768 gives 30593, the value Init
// sets.
void KickDrum::SetDecay(uint16_t u) {
  const uint32_t d = 65535u - u;
  resonator.resonance = static_cast<uint16_t>(32640u - ((d * ((d * d) >> 16)) >> 18));
  resonator.dirty = true;
}

void KickDrum::Process(const uint8_t* gate_flags, int16_t* out, size_t n) {
  constexpr int32_t kPedestal = 16384;
  constexpr int32_t kAttackBoost = 17 * 128;
  for (size_t i = 0; i < n; ++i) {
    if (gate_flags[i] & dsp::kGateRising) {
      main_pulse.Trigger(275251);
      dip_pulse.Trigger(-13763);
      attack_pulse.Trigger(18000);
    }
    const int32_t m = main_pulse.Step();
    const int32_t pedestal = dip_pulse.Pending() ? kPedestal : 0;
    const int32_t d = dip_pulse.Step();
    const int32_t boost = attack_pulse.Waiting() ? kAttackBoost : 0;
    attack_pulse.Step();

    const auto pitch = static_cast<uint16_t>(frequency_word + boost);
    // The tables are looked up again only when the boost starts or ends or a setter changed
    // something.
    if (pitch != resonator.frequency || resonator.dirty) {
      resonator.frequency = pitch;
      resonator.dirty = true;
    }
    const int32_t x = m + pedestal + d;
    resonator.Step(x);
    const int64_t y = (x >> 4) + resonator.bp;
    output_state = dsp::Saturate32(output_state + (((y - output_state) * tone_word) >> 15));
    out[i] = static_cast<int16_t>(dsp::ClampSample(output_state));
  }
}

}  // namespace holmet
