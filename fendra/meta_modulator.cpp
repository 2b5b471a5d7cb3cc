#include "fendra/meta_modulator.h"

#include <algorithm>
#include <cmath>

#include "dsp/clamp.h"
#include "dsp/fixed_point.h"
#include "dsp/float_to_short.h"
#include "dsp/saturate.h"
#include "fendra/shaping.h"

namespace fendra {
namespace {

constexpr int kAlgorithmCount = 6;
constexpr float kLastPosition = 5.999f;
constexpr size_t kSteadyRun = 24;

// Where the crossfold reads its curve.
[[gnu::always_inline]] inline float FoldPosition(float m, float c, float p) {
  const float u = (c + m + 0.25f * c * m) * (17.847494f + 892.3747f * p);
  return static_cast<float>(kFoldCentre) + u;
}

// The six algorithms and the dry modulator at the end of the sweep. Inlined
// into the sample loops, which can then run as vectors.
template <int kAlgorithm>
[[gnu::always_inline]] inline float Algorithm(float m, float c, float p) {
  if constexpr (kAlgorithm == 0) {
    return XfadeAt(kXfadeRising, p) * m + XfadeAt(kXfadeFalling, p) * c;
  } else if constexpr (kAlgorithm == 1) {
    return dsp::InterpolateClamped(kFoldCurve.data(), kFoldSize, FoldPosition(m, c, p));
  } else if constexpr (kAlgorithm == 2) {
    auto diode = [](float v) {
      const float w = std::fabs(v) - 0.667f;
      const float d = 0.04324766f * (w + std::fabs(w)) * (w + std::fabs(w));
      return v <= 0.0f ? -d : d;
    };
    return dsp::RationalSaturate((diode(2.0f * c + m) + diode(m - 2.0f * c)) * (4.0f + 24.0f * p));
  } else if constexpr (kAlgorithm == 3) {
    const float r = (4.0f + 32.0f * p) * m * c;
    return r / (std::fabs(r) + 1.0f);
  } else if constexpr (kAlgorithm == 4) {
    const float s0 = 0.7f * (m + c);
    // Each as its 16-bit sample, clamped in float and held in 32 bits, so
    // that runs of samples go through as vectors.
    const auto sample = [](float x) { return static_cast<int32_t>(dsp::Clamp(32768.0f * x, -32768.0f, 32767.0f)); };
    const int32_t bits = sample(m) ^ sample(c);
    return s0 + p * (static_cast<float>(bits) * (1.0f / 32768.0f) - s0);
  } else if constexpr (kAlgorithm == 5) {
    // Four shapes, j picking the pair to interpolate between; picked by
    // float compares rather than from an indexed array, so that runs of
    // samples go through as vectors.
    const bool louder = std::fabs(m) > std::fabs(c);
    const float z0 = m < c ? m : c, z1 = c > 0.05f ? c : m, z2 = louder ? m : c;
    const float z3 = louder ? std::fabs(m) : -std::fabs(c);
    const float j = 2.995f * p;
    const float from = j < 1.0f ? z0 : (j < 2.0f ? z1 : z2), to = j < 1.0f ? z1 : (j < 2.0f ? z2 : z3);
    return from + (j - static_cast<float>(static_cast<int>(j))) * (to - from);
  } else {
    (void)c;
    (void)p;
    return m;
  }
}

// The crossfold of a run of samples as dsp::InterpolateClamped reads it, in
// three passes so that only the table reads go one sample at a time.
void FoldRun(const float* modulator, const float* carrier, float p, float* out) {
  constexpr float kTop = static_cast<float>(kFoldSize - 1);
  int32_t index[kSteadyRun];
  float position[kSteadyRun], base[kSteadyRun], slope[kSteadyRun];
  for (size_t k = 0; k < kSteadyRun; ++k) {
    // dsp::Clamp in two steps, which vectorise where its nested form does not.
    float x = FoldPosition(modulator[k], carrier[k], p);
    x = x > 0.0f ? x : 0.0f;
    position[k] = x < kTop ? x : kTop;
    index[k] = static_cast<int32_t>(position[k]);
  }
  for (size_t k = 0; k < kSteadyRun; ++k) {
    const int32_t i = index[k], j = i + 1 < kFoldSize ? i + 1 : i;
    base[k] = kFoldCurve[i];
    slope[k] = kFoldCurve[j] - kFoldCurve[i];
  }
  // The fraction is taken here rather than beside the truncation, where the
  // pair would be compiled as a branching trunc().
  for (size_t k = 0; k < kSteadyRun; ++k) {
    out[k] = base[k] + slope[k] * (position[k] - static_cast<float>(index[k]));
  }
}

// What the crossfade and the crossfold take from a parameter held still.
struct Held {
  float p, rising, falling;
};

// Algorithm kAlgorithm with its parameter held, the crossfold taken from a
// FoldRun.
template <int kAlgorithm>
[[gnu::always_inline]] inline float HeldAlgorithm(float m, float c, const Held& held, float folded) {
  if constexpr (kAlgorithm == 0) {
    return held.rising * m + held.falling * c;
  } else if constexpr (kAlgorithm == 1) {
    return folded;
  } else {
    return Algorithm<kAlgorithm>(m, c, held.p);
  }
}

// The algorithm parameter moves from TIMBRE towards TIMBRE squared along
// the sweep.
float Parameter(float timbre, float algorithm) { return timbre * (1.0f + (timbre - 1.0f) * algorithm); }

// Crossfade, crossfold, diode ring, digital ring, XOR of the bits,
// comparator.
constexpr MetaModulator::Blend kAlgorithmTable[kAlgorithmCount] = {
    &MetaModulator::BlendPair<0>, &MetaModulator::BlendPair<1>, &MetaModulator::BlendPair<2>,
    &MetaModulator::BlendPair<3>, &MetaModulator::BlendPair<4>, &MetaModulator::BlendPair<5>};

}  // namespace

void MetaModulator::Init(float sample_rate) {
  parameters.bypass = 0;
  parameters.frequency_shift = 0;
  previous_ = {};
  previous_.note = 48.0f;
  feedback_ = 0.0f;
  hilbert_.Init();
  primary_.Init(sample_rate);
  secondary_.Init(sample_rate);
  quadrature_.Init(sample_rate);
  vocoder_.Init(sample_rate);
}

template <int kAlgorithm>
void MetaModulator::BlendPair(const float* modulator, const float* carrier, float* out, size_t count, float b0,
                              float b1, float p0, float p1) {
  const float step = 1.0f / static_cast<float>(count);
  const float db = (b1 - b0) * step, dp = (p1 - p0) * step;
  if (db == 0.0f && dp == 0.0f) {
    // Held still, as it mostly is: whatever depends on the parameter alone
    // comes out of the loop, and whole runs go through as vectors by way of
    // a local buffer (out may be the carrier).
    const Held held = {p0, XfadeAt(kXfadeRising, p0), XfadeAt(kXfadeFalling, p0)};
    size_t i = 0;
    for (; i + kSteadyRun <= count; i += kSteadyRun) {
      constexpr bool kFolds = kAlgorithm == 0 || kAlgorithm == 1;
      float folded[kSteadyRun], y[kSteadyRun];
      if constexpr (kFolds) FoldRun(modulator + i, carrier + i, p0, folded);
      for (size_t k = 0; k < kSteadyRun; ++k) {
        const float m = modulator[i + k], c = carrier[i + k], f = kFolds ? folded[k] : 0.0f;
        const float from = HeldAlgorithm<kAlgorithm>(m, c, held, f);
        y[k] = from + b0 * (HeldAlgorithm<kAlgorithm + 1>(m, c, held, f) - from);
      }
      std::copy(y, y + kSteadyRun, out + i);
    }
    for (; i < count; ++i) {
      const float m = modulator[i], c = carrier[i];
      const float from = Algorithm<kAlgorithm>(m, c, p0);
      out[i] = from + b0 * (Algorithm<kAlgorithm + 1>(m, c, p0) - from);
    }
    return;
  }
  float b = b0, p = p0;
  for (size_t i = 0; i < count; ++i) {
    const float m = modulator[i], c = carrier[i];
    const float from = Algorithm<kAlgorithm>(m, c, p);
    out[i] = from + b * (Algorithm<kAlgorithm + 1>(m, c, p) - from);
    b += db;
    p += dp;
  }
}

// The carrier into carrier_ (and aux_): the primary shape for the
// algorithms, the secondary for the vocoder, crossfaded between them.
void MetaModulator::RenderCarrier(float vocoder_mix, size_t n) {
  const int shape = parameters.carrier_shape;
  const float note = parameters.note;
  if (vocoder_mix == 0.0f) {
    primary_.Render(shape - 1, note, aux_, n);
    for (size_t i = 0; i < n; ++i) carrier_[i] = 0.5f * aux_[i];
  } else if (vocoder_mix >= 0.5f) {
    const float g = secondary_.Render(shape + 1, note, aux_, n);
    for (size_t i = 0; i < n; ++i) carrier_[i] = g * aux_[i];
  } else {
    primary_.Render(shape - 1, note, carrier_, n);
    const float g = secondary_.Render(shape + 1, note, aux_, n);
    const float x = 2.0f * vocoder_mix;
    for (size_t i = 0; i < n; ++i) {
      const float c1 = carrier_[i], c2 = aux_[i];
      aux_[i] = c1 + x * (c2 - c1);
      carrier_[i] = 0.5f * c1 + x * (g * c2 - 0.5f * c1);
    }
  }
}

void MetaModulator::Process(const dsp::ShortFrame* in, dsp::ShortFrame* out, size_t n) {
  if (parameters.bypass) {
    for (size_t i = 0; i < n; ++i) out[i] = in[i];
    return;
  }
  if (parameters.frequency_shift) {
    ProcessFrequencyShifter(in, out, n);
    return;
  }
  const float algorithm = parameters.algorithm;
  const float s = dsp::Clamp(20.0f * algorithm - 13.5f, 0.0f, 1.0f);
  amplifier_.Process(parameters.modulator_drive, 1.0f - s, in, modulator_, n);
  RenderCarrier(s, n);

  float x;
  if (s < 0.5f) {
    const size_t count = kOversampling * n;
    carrier_upsampler_.Process(carrier_, carrier_6_, n);
    modulator_upsampler_.Process(modulator_, modulator_6_, n);
    const float q = std::fmin(8.0f * algorithm, kLastPosition);
    const int k = static_cast<int>(q);
    const float b1 = q - static_cast<float>(k);
    const float qp = std::fmin(8.0f * previous_.algorithm, kLastPosition);
    // Within one algorithm the blend glides; across a boundary it jumps.
    const float b0 = static_cast<int>(qp) == k ? qp - std::trunc(qp) : b1;
    const float p0 = Parameter(previous_.timbre, previous_.algorithm);
    const float p1 = Parameter(parameters.timbre, algorithm);
    (this->*kAlgorithmTable[k])(modulator_6_, carrier_6_, carrier_6_, count, b0, b1, p0, p1);
    downsampler_.Process(carrier_6_, carrier_, n);
    x = 2.0f * s;
  } else {
    const float v = dsp::Clamp(4.0f * algorithm - 3.0f, 0.0f, 1.0f);
    vocoder_.release = Taper(v);
    vocoder_.formant_shift = parameters.timbre;
    vocoder_.Process(modulator_, carrier_, carrier_, n);
    x = 2.0f * (1.0f - s);
  }
  // Both regions meet in the dry modulator at ALGORITHM 0.7.
  if (x != 0.0f) {
    for (size_t i = 0; i < n; ++i) carrier_[i] += x * (modulator_[i] - carrier_[i]);
  }
  for (size_t i = 0; i < n; ++i) {
    out[i].l = dsp::FloatToShort(carrier_[i], 32768.0f);
    out[i].r = dsp::FloatToShort(aux_[i], 16384.0f);
  }
  KeepParameters();
}

float MetaModulator::CarrierFrequency() const { return NoteToFrequency(parameters.note); }

void MetaModulator::KeepParameters() {
  previous_ = {parameters.carrier_drive, parameters.modulator_drive, parameters.algorithm,
               parameters.timbre,        parameters.shift,           parameters.shift_offset,
               parameters.phase,         parameters.note,            parameters.carrier_shape};
}

}  // namespace fendra
