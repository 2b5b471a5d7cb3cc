#pragma once
#include <array>
#include <cstddef>

#include "dsp/clamp.h"
#include "dsp/fixed_point.h"
#include "dsp/semitones.h"
#include "dsp/table_math.h"
#include "durnig/rates.h"

// Constant tables of the modal synthesizer, built at compile time.
namespace durnig {

inline constexpr int kCurveSize = 257;  // tables read at value * 256
using Curve = std::array<float, kCurveSize>;

namespace table_detail {

using namespace dsp::table_math;

constexpr double Pow10(double x) { return Exp(x * Log(10.0)); }

struct Row {
  int index;
  double value;
};

// formula(i) scaled so that it passes exactly through the given rows, the
// scale moving linearly between them: the rows hold, the shape between them
// is the formula's.
template <size_t kRows, class Formula>
constexpr Curve Pinned(Formula formula, const Row (&rows)[kRows]) {
  Curve t{};
  for (int i = 0; i < kCurveSize; ++i) {
    size_t k = 0;
    while (k + 2 < kRows && rows[k + 1].index <= i) ++k;
    const Row a = rows[k];
    const Row b = rows[k + 1];
    const double ra = a.value / formula(a.index);
    const double rb = b.value / formula(b.index);
    const double w = static_cast<double>(i - a.index) / (b.index - a.index);
    t[i] = static_cast<float>(formula(i) * (ra + (rb - ra) * w));
  }
  return t;
}

template <class Formula>
constexpr Curve Tabulate(Formula formula) {
  Curve t{};
  for (int i = 0; i < kCurveSize; ++i) t[i] = static_cast<float>(formula(i));
  return t;
}

// Cutoff of the exciter filter in cycles per sample, before its clamp.
constexpr double ExciterCutoff(int i) { return Pow10(-3.0 + 2.7 * i / 256.0); }

constexpr double Tan(double x) { return Sin(x) / Cos(x); }

}  // namespace table_detail

// Note to frequency: coarse[i] = 440 * 2^((i - 117)/12) / 32000, at most
// 0.375; the fine steps are the shared 2^(j/3072) table.
inline constexpr std::array<float, 256> kNoteCoarse = [] {
  std::array<float, 256> t{};
  for (int i = 0; i < 256; ++i) {
    const double f = 440.0 * table_detail::Exp2((i - 117) / 12.0) / kSampleRate;
    t[i] = static_cast<float>(f < 0.375 ? f : 0.375);
  }
  return t;
}();

// Cycles per sample of a note (semitones, MIDI numbering); 256 steps per
// semitone from note -48 up to the table's ceiling.
inline float NoteToFrequency(float note) {
  const int32_t i = dsp::TruncClamp(note * 256.0f + 12288.0f, 0, 65535);
  return kNoteCoarse[i >> 8] * dsp::kSemitoneRatioFine[i & 255];
}

// Accent gain 10^(0.75 (x - 128)/128) for x in 1/256 units: coarse by whole
// units, fine by 1/256 of a unit.
inline constexpr Curve kAccentCoarse =
    table_detail::Tabulate([](int i) { return table_detail::Pow10(0.75 * (i - 128) / 128.0); });
inline constexpr Curve kAccentFine =
    table_detail::Tabulate([](int j) { return table_detail::Pow10(0.75 * j / 32768.0); });

// 10^(4 i / 256): 1 .. 10000.
inline constexpr Curve kModeDamping =
    table_detail::Tabulate([](int i) { return table_detail::Pow10(4.0 * i / 256.0); });

// Partial stretch per mode by geometry: negative below 0.25 (partials close
// up), harmonic up to 0.3, then ever wider, bell-like at the top.
inline constexpr Curve kStiffness = [] {
  using namespace table_detail;
  Curve t{};
  for (int i = 0; i < kCurveSize; ++i) {
    const double g = i / 256.0;
    double s;
    if (i >= kCurveSize - 2) s = 2.0;
    else if (g < 0.25) s = -(0.25 - g) / 4.0;
    else if (g < 0.3) s = 0.0;
    else if (g < 0.9) s = 0.01 * Pow10(2.005 * (g - 0.3) / 0.6) - 0.01;
    else {
      const double x = (g - 0.9) / 0.1;
      s = 1.5 - Cos(kPi * x * x) / 2.0;
    }
    t[i] = static_cast<float>(s);
  }
  return t;
}();

// Exciter low-pass by timbre: g = tan(pi f), h for r = 2.
inline constexpr Curve kExciterG = table_detail::Tabulate([](int i) {
  const double f = table_detail::ExciterCutoff(i);
  return table_detail::Tan(table_detail::kPi * (f < 0.499 ? f : 0.499));
});
inline constexpr Curve kExciterH = [] {
  Curve t{};
  for (int i = 0; i < kCurveSize; ++i) {
    const double g = kExciterG[i];
    t[i] = static_cast<float>(1.0 / (1.0 + g * (g + 2.0)));
  }
  return t;
}();

// Impulse amplitude by timbre: darker strikes are louder before the filter.
inline constexpr Curve kImpulseAmplitude = table_detail::Pinned(
    [](int i) {
      const double f = table_detail::ExciterCutoff(i);
      return 0.42 / f + 0.68 * f;
    },
    {{0, 420.0006}, {32, 193.0866}, {64, 88.7693}, {96, 40.8144}, {128, 18.7738},
     {160, 8.6532}, {192, 4.0272}, {224, 1.9621}, {255, 1.1963}, {256, 1.1887}});

// Envelope phase step by segment time: 1 / length, the length growing from 1
// to 16000 steps.
inline constexpr Curve kEnvelopeIncrement = [] {
  using namespace table_detail;
  const Curve lengths = Pinned([](int i) { return Pow(1.0 + 4.4485 * i / 256.0, 5.71); },
                               {{0, 1.0}, {32, 12.47}, {64, 71.37}, {96, 271.08},
                                {128, 799.14}, {160, 1982.88}, {192, 4342.41},
                                {224, 8650.65}, {255, 15710.67}, {256, 16000.0}});
  Curve t{};
  for (int i = 0; i < kCurveSize; ++i) t[i] = 1.0f / lengths[i];
  return t;
}();

// Segment shapes over phase 0..1: linear, exponential rise, power curve.
inline constexpr int kShapeCount = 3;
inline constexpr std::array<Curve, kShapeCount> kSegmentCurves = [] {
  using namespace table_detail;
  std::array<Curve, kShapeCount> t{};
  for (int i = 0; i < kCurveSize; ++i) {
    const double x = i / 256.0;
    t[0][i] = static_cast<float>(x);
    t[1][i] = static_cast<float>((1.0 - Exp(-4.0 * x)) / (1.0 - Exp(-4.0)));
    t[2][i] = static_cast<float>(i == 0 ? 0.0 : Pow(x, 3.32));
  }
  return t;
}();

// A 257-entry table read at value * 256, linear, the last entry guarded.
inline float Lookup(const Curve& table, float value) {
  return dsp::InterpolateClamped(table.data(), table.size(), value * 256.0f);
}

}  // namespace durnig
