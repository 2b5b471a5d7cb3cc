// VOSIM, VOWEL, VOWEL FOF and HARMONICS.
#include <algorithm>

#include "tesmar/lookup.h"
#include "tesmar/pitch.h"
#include "tesmar/helpers.h"
#include "tesmar/shape_oscillator.h"

namespace tesmar {
namespace {

// VOSIM lifts its formants above zero before the window shapes them.
constexpr int32_t kVosimLift = 24576;

// 32639 times the mean over one cycle of the window times the cosine of a
// formant's phase. The formant restarts with every cycle and runs at
// `formant / increment` times its rate; the restart falls on the first
// sample of the cycle, on average half a sample after the cycle began, so
// the formant lags by half its step.
int32_t WindowedFormant(uint32_t formant, uint32_t increment) {
  constexpr int kFractionBits = 16;
  constexpr uint64_t kLast = kVosimSpectrumSize - 1;
  const uint64_t ratio =
      increment ? (uint64_t{formant} << kFractionBits) * kVosimSpectrumSteps / increment : kLast << kFractionBits;
  const uint64_t index = ratio >> kFractionBits;
  const SpectrumPoint& a = kVosimWindowSpectrum[index < kLast ? index : kLast];
  const SpectrumPoint& b = kVosimWindowSpectrum[index < kLast ? index + 1 : kLast];
  const int64_t fraction = index < kLast ? static_cast<int64_t>(ratio & 0xFFFF) : 0;
  const int64_t c = a.cos + ((b.cos - a.cos) * fraction >> kFractionBits);
  const int64_t s = a.sin + ((b.sin - a.sin) * fraction >> kFractionBits);
  // 32639 times the cosine and sine of the lag.
  const uint32_t lag = formant >> 1;
  const int64_t cos_lag = kSineWaveMean - SineAt(lag);
  const int64_t sin_lag = kSineWaveMean - SineAt(lag - (1u << 30));
  return static_cast<int32_t>((c * cos_lag + s * sin_lag) >> 15);
}

}  // namespace

void ShapeOscillator::RenderVosim(const uint8_t* sync, int16_t* out, int n) {
  // Two formant sines restart with every cycle under a decaying window.
  const uint32_t f1 = IncrementFromPitch(parameter_[0] >> 1);
  const uint32_t f2 = IncrementFromPitch(parameter_[1] >> 1);
  uint32_t* formant = state_.vosim.formant_phase;
  for (int j = 0; j < n; ++j) {
    phase_ += phase_increment_;
    formant[0] += f1;
    formant[1] += f2;
    if (sync[j]) phase_ = 0;
    int32_t v = 0;
    if (phase_ < phase_increment_) {
      formant[0] = formant[1] = 0;
    } else {
      const int64_t carrier = (SineAt(formant[0]) >> 1) + (SineAt(formant[1]) >> 2) + kVosimLift;
      v = static_cast<int32_t>(carrier * ((CurveAt(kVosimWindow, phase_) >> 1) & 0x7FFF) >> 15);
    }
    out[j] = static_cast<int16_t>(v - kVosimLift);
  }
  // The wave's mean over a cycle, which moves with the note: the lifted
  // window's, plus each formant sine's under the window.
  const int32_t window = kVosimWindowSpectrum[0].cos;
  centre_ = ((kVosimLift + kSineWaveMean * 3 / 4) * window >> 15) - kVosimLift -
            (WindowedFormant(f1, phase_increment_) >> 1) - (WindowedFormant(f2, phase_increment_) >> 2);
}

void ShapeOscillator::RenderVowel(const uint8_t*, int16_t* out, int n) {
  ShapeState::Vowel& s = state_.vowel;
  const uint32_t scale = (static_cast<uint32_t>(parameter_[1]) >> 6) + 200;
  if (TakeStrike()) {
    // A consonant first, then the vowel TIMBRE picks.
    const int record = (SignedHigh(Rand()) + 1) & 7;
    const VowelRecord& c = kVowelData[record];
    const uint8_t f[3] = {c.f1, c.f2, c.f3};
    const uint8_t a[3] = {c.a1, c.a2, c.a3};
    for (int k = 0; k < 3; ++k) {
      s.formant_increment[k] = scale * 4096 * f[k];
      s.formant_amplitude[k] = a[k];
    }
    s.noise = record >= 6 ? 4095 : 0;  // the two noisy consonants
    s.consonant_frames = 159;
  } else if (s.consonant_frames > 0) {
    --s.consonant_frames;
  } else {
    s.noise = 0;
    const uint32_t timbre = static_cast<uint32_t>(parameter_[0]);
    const VowelRecord& v0 = kVowelData[8 + (timbre >> 12)];
    const VowelRecord& v1 = kVowelData[8 + (timbre >> 12) + 1];
    const uint32_t u = timbre & 4095;
    const uint32_t f0[3] = {v0.f1, v0.f2, v0.f3};
    const uint32_t f1[3] = {v1.f1, v1.f2, v1.f3};
    const uint32_t a0[3] = {v0.a1, v0.a2, v0.a3};
    const uint32_t a1[3] = {v1.a1, v1.a2, v1.a3};
    for (int k = 0; k < 3; ++k) {
      s.formant_increment[k] = ((4096 - u) * f0[k] + u * f1[k]) * scale;
      s.formant_amplitude[k] = ((4096 - u) * a0[k] + u * a1[k]) >> 12;
    }
  }
  // The formants restart with every cycle, and as the note rises they fit
  // fewer of their own cycles into one of the note: its wave stands off zero
  // further, by up to a quarter of full scale. Its middle is its mean over
  // whole cycles of the note.
  RunningMean& mean = state_.running_mean;
  mean.Fit(delay_line_, WindowSpanning(delay_, 1024));
  for (int j = 0; j < n; ++j) {
    phase_ += phase_increment_;
    for (int k = 0; k < 3; ++k) s.formant_phase[k] += s.formant_increment[k];
    const uint32_t jitter = s.noise * static_cast<uint32_t>(SignedHigh(Rand()));
    int32_t v = 0;
    if (phase_ + jitter < phase_increment_) {
      s.formant_phase[0] = s.formant_phase[1] = s.formant_phase[2] = 0;
    } else {
      const int32_t sum = kFormantWaveA[((s.formant_phase[0] >> 28) << 4) | s.formant_amplitude[0]] +
                          kFormantWaveA[((s.formant_phase[1] >> 28) << 4) | s.formant_amplitude[1]] +
                          kFormantWaveB[((s.formant_phase[2] >> 28) << 4) | s.formant_amplitude[2]];
      v = sum * static_cast<int32_t>(255 - (phase_ >> 24));
    }
    out[j] = Shape(kSoftClipShaper, v);
    mean.Push(delay_line_, out[j]);
  }
  CentreOnMean(std::min(Cycle(), mean.length));
}

void ShapeOscillator::RenderVowelFof(const uint8_t*, int16_t* out, int n) {
  // Five resonant filters tuned to sung-vowel formants ring on a saw.
  ShapeState::Fof& s = state_.fof;
  const int32_t color = parameter_[1];
  const int32_t timbre = parameter_[0];
  const int c = color >> 13;
  const int t = timbre >> 13;
  const int64_t cf = (color & 0x1FFF) << 3;
  const int64_t tf = (timbre & 0x1FFF) << 3;
  int64_t g[kFofFormants];
  int64_t amplitude[kFofFormants];
  for (int k = 0; k < kFofFormants; ++k) {
    auto at = [&](int base, int ci, int ti) { return int64_t{kFofFormantData[base + (ci * kFofSteps + ti) * kFofFormants + k]}; };
    auto bilinear = [&](int base) {
      const int64_t a = at(base, c, t) + ((at(base, c + 1, t) - at(base, c, t)) * cf >> 16);
      const int64_t b = at(base, c, t + 1) + ((at(base, c + 1, t + 1) - at(base, c, t + 1)) * cf >> 16);
      return a + ((b - a) * tf >> 16);
    };
    // The filters run once per pair: the coefficient of twice the pitch.
    g[k] = CurveAt(kFilterCutoffTable, static_cast<uint32_t>(bilinear(0) + kOctave) << 17);
    amplitude[k] = bilinear(kFofEntries);
  }
  init_ = false;
  const uint32_t increment = 2 * phase_increment_;
  RenderPairs(out, n, s.previous_y, [&](int) {
    phase_ += increment;
    int32_t correction = 0;
    if (phase_ < increment) {
      const uint32_t t_since = FractionSince(phase_, increment);
      s.saw -= static_cast<int32_t>((t_since * t_since) >> 18);
      correction = static_cast<int32_t>(((65535 - t_since) * (65535 - t_since)) >> 18);
    }
    int64_t y = 0;
    for (int k = 0; k < kFofFormants; ++k) {
      s.lp[k] = dsp::ClampSample(s.lp[k] + (g[k] * s.bp[k] >> 15));
      s.bp[k] = dsp::ClampSample(s.bp[k] + (g[k] * (s.saw - s.lp[k] - (s.bp[k] >> 6)) >> 15));
      y += s.bp[k] * amplitude[k] >> 17;
    }
    s.saw = correction + static_cast<int32_t>(phase_ >> 17);
    return dsp::ClampSample(y);
  });
}

void ShapeOscillator::RenderHarmonics(const uint8_t* sync, int16_t* out, int n) {
  // Twelve harmonics under one or two bell-shaped peaks.
  ShapeState::Harmonics& s = state_.harmonics;
  const int64_t timbre = parameter_[0];
  const int64_t color = parameter_[1];
  const int64_t peak = (3 * timbre) >> 5;
  const int64_t second_peak = (peak >> 1) + 1536;
  const int64_t second_amount = ((color * color) >> 15) << 7;
  const int64_t w0 = color < 16384 ? color >> 6 : 511 - (color >> 6);
  const int64_t w1 = (w0 * w0) >> 10;
  const int64_t width = w1 * w1 + 4;
  int64_t gain[12];
  int64_t total = 0;
  for (int i = 0; i < 12; ++i) {
    const int64_t x = 256 * i;
    gain[i] = 4194304 / ((x - peak) * (x - peak) / width + 128) +
              second_amount / ((x - second_peak) * (x - second_peak) / width + 128);
    total += gain[i];
  }
  const int64_t scale = 2147483647 / total;
  const uint32_t increment = 2 * phase_increment_;
  int32_t target[12];
  for (int i = 0; i < 12; ++i) {
    const bool above_nyquist = static_cast<int64_t>(increment >> 16) * (i + 1) > 16384;
    target[i] = above_nyquist ? 0 : static_cast<int32_t>(gain[i] * scale >> 16);
  }
  RenderPairs(out, n, s.previous_y, [&](int j) {
    if (sync[j] || sync[j + 1]) {
      phase_ = 0;
    } else {
      phase_ += increment;
    }
    int64_t y = 0;
    for (int i = 0; i < 12; ++i) {
      y += static_cast<int64_t>(s.amplitude[i]) * SineAt(phase_ * static_cast<uint32_t>(i + 1));
      s.amplitude[i] += (target[i] - s.amplitude[i]) >> 8;
    }
    return dsp::ClampSample(y >> 15);
  });
}

}  // namespace tesmar
