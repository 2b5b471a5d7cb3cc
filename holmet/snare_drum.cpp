/*
 * Adds two ringing resonators and a burst of filtered noise. On a rising gate, strike_pulse and
 * low_pulse excite the lower body, high_pulse the upper one, and snappy_pulse becomes the noise's
 * envelope. Setters write into the filters and pulses themselves, so a change also reaches a hit
 * that is still sounding.
 */
#include "dsp/gate_flags.h"
#include "dsp/random.h"
#include "holmet/drum_voices.h"

namespace holmet {

void SnareDrum::Init() {
  strike_pulse = {0, 1536, 0, 0, 0};
  low_pulse = {48, 3072, 0, 0, 0};
  high_pulse = {48, 1200, 0, 0, 0};
  snappy_pulse = {0, 4094, 0, 0, 0};
  body_0 = {};
  body_0.Set(6656, 30024, 0);
  body_1 = {};
  body_1.Set(8192, 27524, 0);
  noise_filter = {};
  noise_filter.Set(12800, 2000, 0);
  gain_0 = 22000;
  gain_1 = 22000;
  snappy_word = 16896;
}

// Moves all three filters by the same amount, up to seven semitones either way, so the bodies stay
// 1536 units, one octave, apart.
void SnareDrum::SetFrequency(int16_t s) {
  const int32_t f = (s * 896) >> 15;
  body_0.frequency = static_cast<uint16_t>(f + 6656);
  // Set without comparing, unlike the noise filter below, so the next Step also takes up a
  // resonance that SetDecay stored.
  body_0.dirty = true;
  body_1.frequency = static_cast<uint16_t>(f + 8192);
  body_1.dirty = true;
  const auto noise_frequency = static_cast<uint16_t>(f + 12800);
  if (noise_frequency != noise_filter.frequency) {
    noise_filter.frequency = noise_frequency;
    noise_filter.dirty = true;
  }
}

// Shifts weight from the lower body to the upper; the gains always add up to 44000.
void SnareDrum::SetTone(uint16_t u) {
  gain_0 = 22000 - (u >> 2);
  gain_1 = 22000 + (u >> 2);
}

// The cap joins without a jump: 0xDFFF gives 29183 and 0xE000 gives 29184.
void SnareDrum::SetSnappy(uint16_t u) { snappy_word = u >= 0xE000 ? 0x7200 : static_cast<uint16_t>((u >> 1) + 512); }

void SnareDrum::SetDecay(uint16_t u) {
  body_0.resonance = static_cast<uint16_t>((u >> 5) + 29000);
  body_1.resonance = static_cast<uint16_t>((u >> 5) + 26500);
  // The top two bits of u choose a decay from 4092 to 4095.
  snappy_pulse.decay = (u >> 14) | 0xFFC;
}

void SnareDrum::Process(const uint8_t* gate_flags, int16_t* out, size_t n) {
  constexpr int32_t kLowPedestal = 2621;
  constexpr int32_t kHighPedestal = 13107;
  for (size_t i = 0; i < n; ++i) {
    if (gate_flags[i] & dsp::kGateRising) {
      strike_pulse.Trigger(491520);
      low_pulse.Trigger(-32768);
      high_pulse.Trigger(13107);
      snappy_pulse.Trigger(snappy_word);
    }
    const int32_t a = strike_pulse.Step();
    // The pedestal is read before Step, so it belongs to the pulse's state ahead of this sample.
    const int32_t p1 = low_pulse.Waiting() ? kLowPedestal : 0;
    const int32_t b = low_pulse.Step();
    const int32_t x0 = a + b + p1;
    body_0.Step(x0);

    const int32_t p2 = high_pulse.Waiting() ? kHighPedestal : 0;
    const int32_t c = high_pulse.Step();
    // The upper half of the random word, as signed 16-bit noise; it is drawn on every sample, hit
    // or not.
    const int32_t noise = static_cast<int32_t>(dsp::Random::NextWord()) >> 16;
    const int32_t x1 = c + p2;
    body_1.Step(x1);
    noise_filter.Step(noise);
    const int32_t e = snappy_pulse.Step();

    // 64-bit products: retriggered pulses stack their levels, and the snare
    // noise times that envelope no longer fits 32 bits.
    const int64_t s = ((static_cast<int64_t>(gain_0) * (body_0.bp + (x0 >> 4))) >> 15) +
                      ((static_cast<int64_t>(gain_1) * (body_1.bp + (x1 >> 4))) >> 15) +
                      ((static_cast<int64_t>(noise_filter.bp) * e) >> 15);
    out[i] = static_cast<int16_t>(dsp::ClampSample(s));
  }
}

}  // namespace holmet
