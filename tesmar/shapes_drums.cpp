// KICK, SNARE and CYMBAL: excitations into resonant filters, and a cymbal of
// square clusters and clocked noise.
#include "tesmar/helpers.h"
#include "tesmar/lookup.h"
#include "tesmar/pitch.h"
#include "tesmar/shape_oscillator.h"

namespace tesmar {

// Each pass makes two samples: the pulses step once, the filter twice on the same input. e[0] and
// e[1] excite the band-pass, while e[2] only times the attack's pitch, 17 semitones up (2176 /
// 128).
void ShapeOscillator::RenderKick(const uint8_t*, int16_t* out, int n) {
  ShapeState::Percussion& s = state_.percussion;
  dsp::DelayedPulse* e = s.excitation;
  DrumFilter& filter = s.filter[0];
  if (init_) {
    init_ = false;
    e[0] = {.delay = 0, .decay = 3340};
    e[1] = {.delay = 48, .decay = 3072};
    e[2] = {.delay = 192, .decay = 4093};
    filter.SetFrequency(4224);
    filter.punch = 64;
    filter.mode = DrumFilter::kBandPass;
  }
  if (TakeStrike()) {
    e[0].Trigger(275251);
    e[1].Trigger(-13763);
    e[2].Trigger(18000);
    filter.punch = 34;
  }
  // TIMBRE lengthens the ring, COLOR opens the tone.
  const uint32_t c = 65535 - 2 * static_cast<uint32_t>(parameter_[0]);
  // The cube puts most of the change at low TIMBRE: 0 gives 16257, 16384 gives 30593, 32767 gives
  // 32640. Unsigned, since c * c nearly fills 32 bits.
  filter.SetResonance(32640 - static_cast<int32_t>(((c * c / 65536) * c) >> 18));
  const int64_t color_squared = int64_t{parameter_[1]} * parameter_[1] / 32768;
  // The fourth power of COLOR sets a one-pole coefficient in 1/32768: 0 gives 128, 16384 gives
  // 3200, 32767 gives 49274, about 1.5, which overshoots but still settles.
  const int64_t tone = (color_squared * color_squared / 65536) * 3 + 128;
  filter.dirty = true;
  int32_t o = s.smoothed;
  for (int j = 0; j + 1 < n; j += 2) {
    const int32_t e0 = e[0].Step();
    // Read before Step, so it tells the state ahead of this pair; RenderSnare asks after its
    // steps.
    const bool click = e[1].Pending();
    const int32_t e1 = e[1].Step();
    e[2].Step();
    // The pitch drops back after the attack.
    filter.SetFrequency(pitch_ + (e[2].Pending() ? 2176 : 0));
    const int64_t x = int64_t{e0} + (click ? 16384 : 0) + e1;
    for (int k = 0; k < 2; ++k) {
      const int64_t resonance = filter.Step(static_cast<int32_t>(x));
      o = dsp::ClampSample(o + (((x >> 4) + resonance - o) * tone >> 15));
      out[j + k] = static_cast<int16_t>(o);
    }
  }
  s.smoothed = o;
}

void ShapeOscillator::RenderSnare(const uint8_t*, int16_t* out, int n) {
  ShapeState::Percussion& s = state_.percussion;
  dsp::DelayedPulse* e = s.excitation;
  DrumFilter* f = s.filter;
  if (init_) {
    init_ = false;
    e[0] = {.delay = 0, .decay = 1536};
    e[1] = {.delay = 48, .decay = 3072};
    e[2] = {.delay = 48, .decay = 1200};
    e[3] = {.delay = 0, .decay = 4093};
    for (int k = 0; k < 3; ++k) {
      f[k].SetFrequency(4224);
      f[k].SetResonance(k < 2 ? 16384 : 2000);
      f[k].punch = 0;
      f[k].mode = DrumFilter::kBandPass;
    }
  }
  const int32_t color = parameter_[1];
  if (TakeStrike()) {
    // COLOR moves the two shell modes' ring and the snares' length.
    int32_t q = color < 16384 ? -pitch_ : color - pitch_ - 16384;
    // Higher notes ring shorter. At pitch 7680 and COLOR 0, q is 41472, giving resonances 30296
    // and 27796 and a decay of 4094. With pitch_ in 0..17920, q >> 14 is 1..3 and fills the two
    // low bits 4092 leaves clear.
    q = q < 16383 ? q + 49152 : 65535;
    f[0].SetResonance((q >> 5) + 29000);
    f[1].SetResonance((q >> 5) + 26500);
    e[3].decay = (q >> 14) | 4092;
    e[0].Trigger(491520);
    e[1].Trigger(-32768);
    e[2].Trigger(13107);
    // COLOR raises the noise level up to 14336, and the ring only from 16384 on.
    e[3].Trigger((color < 14336 ? color : 14336) * 2 + 512);
  }
  // One, two and five octaves above the note, followed every block, while the resonances stay as
  // the strike set them.
  f[0].SetFrequency(pitch_ + 1536);
  f[1].SetFrequency(pitch_ + 3072);
  f[2].SetFrequency(pitch_ + 7680);
  // TIMBRE moves weight from the lower shell to the upper; the two weights always add up to 44000.
  const int64_t shell_balance = parameter_[0] >> 1;
  for (int j = 0; j + 1 < n; j += 2) {
    const int64_t e0 = e[0].Step();
    const int64_t e1 = e[1].Step();
    const int64_t e2 = e[2].Step();
    const int64_t e3 = e[3].Step();
    const int64_t x0 = e1 + (e[1].Pending() ? 2621 : 0) + e0;
    const int64_t x1 = (e[2].Pending() ? 13107 : 0) + e2;
    const int64_t x2 = e3 * SignedHigh(Rand()) >> 15;
    const int64_t f0 = f[0].Step(dsp::Saturate32(x0));
    const int64_t f1 = f[1].Step(dsp::Saturate32(x1));
    const int64_t f2 = f[2].Step(dsp::Saturate32(x2));
    const int64_t y = ((22000 - shell_balance) * (f0 + (x0 >> 4)) >> 15) +
                      ((shell_balance + 22000) * (f1 + (x1 >> 4)) >> 15) + f2;
    // The filters step once per pair, unlike the kick's, so both samples are equal.
    out[j] = out[j + 1] = static_cast<int16_t>(dsp::ClampSample(y));
  }
}

void ShapeOscillator::RenderCymbal(const uint8_t*, int16_t* out, int n) {
  // Six squares at inharmonic ratios (in 1/16384 of the base) through a
  // band-pass, and noise through a high-pass, blended by COLOR.
  static constexpr uint32_t kRatios[5] = {31858, 24273, 12561, 18417, 22452};
  ShapeState::Percussion& s = state_.percussion;
  DrumFilter* f = s.filter;
  if (init_) {
    init_ = false;
    f[0].SetResonance(12000);
    f[0].mode = DrumFilter::kBandPass;
    f[1].SetResonance(2000);
    f[1].mode = DrumFilter::kHighPass;
    f[0].punch = f[1].punch = 0;
  }
  // No strike is taken here: the cymbal sounds continuously, and its filters follow TIMBRE, not
  // the note.
  f[0].SetFrequency(parameter_[0] >> 1);
  f[1].SetFrequency(parameter_[0] >> 1);
  // Half the pitch, so an octave played moves the cymbal by half an octave; the sum cannot pass
  // 16383, where IncrementFromPitch stops.
  const uint32_t base = IncrementFromPitch((pitch_ >> 1 < 11263 ? pitch_ >> 1 : 11263) + 5120);
  uint32_t increment[6] = {base};
  for (int k = 0; k < 5; ++k) increment[k + 1] = static_cast<uint32_t>(uint64_t{base >> 10} * kRatios[k] >> 4);
  const uint32_t clock = 24 * base;  // wraps by design at the top of the range
  const int64_t color = parameter_[1];
  for (int j = 0; j < n; ++j) {
    int32_t high = 0;
    for (int k = 0; k < 6; ++k) {
      s.square_phase[k] += increment[k];
      high += s.square_phase[k] >> 31;
    }
    phase_ += clock;
    // A sum below its addend means the phase wrapped, which draws the next noise word; between
    // wraps the word is held.
    if (phase_ < clock) s.noise_word = dsp::LcgStep(s.noise_word);
    // high counts the squares in their upper half, 0..6, which maps to -16383..16383.
    const int64_t a = dsp::ClampSample(f[0].Step(high * 5461 - 16383));
    const int64_t b = dsp::ClampSample(f[1].Step(static_cast<int32_t>(s.noise_word >> 17) - 16384));
    out[j] = static_cast<int16_t>(a + ((b - a) * color >> 15));
  }
}

}  // namespace tesmar
