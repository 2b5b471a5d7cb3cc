#include "tesmar/table_build.h"
#include "tesmar/tables.h"

namespace tesmar {
namespace {

using build::Floor;
using build::Round;
namespace tm = dsp::table_math;

// Rows 0 to 4 of the first formant wave, by amplitude step; the other rows
// mirror them.
constexpr int16_t kFormantRowsA[5][16] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 2, 2, 3, 3, 4, 5, 6, 7, 8, 10, 12, 14, 17, 20, 24},
    {0, 3, 4, 5, 6, 7, 9, 10, 12, 15, 18, 21, 26, 31, 37, 45},
    {0, 4, 5, 6, 8, 9, 11, 13, 16, 19, 23, 28, 34, 40, 49, 58},
    {0, 5, 6, 7, 8, 10, 12, 15, 17, 21, 25, 30, 36, 44, 53, 63}};
constexpr int16_t kFormantRowB[16] = {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 6, 8, 9, 11, 13, 16};

// Sung vowels a, e, i, o, u for bass, tenor, countertenor, alto and soprano
// voices as published in the vocal acoustics literature: five formant
// frequencies in Hz and their levels in dB relative to the first. The
// filters here have a fixed damping, so the published bandwidths are not
// used.
struct Formants {
  double hz[kFofFormants];
  double db[kFofFormants];
};
constexpr Formants kSungVowels[kFofSteps][kFofSteps] = {
    {{{600, 1040, 2250, 2450, 2750}, {0, -7, -9, -9, -20}},
     {{400, 1620, 2400, 2800, 3100}, {0, -12, -9, -12, -18}},
     {{250, 1750, 2600, 3050, 3340}, {0, -30, -16, -22, -28}},
     {{400, 750, 2400, 2600, 2900}, {0, -11, -21, -20, -40}},
     {{350, 600, 2400, 2675, 2950}, {0, -20, -32, -28, -36}}},
    {{{650, 1080, 2650, 2900, 3250}, {0, -6, -7, -8, -22}},
     {{400, 1700, 2600, 3200, 3580}, {0, -14, -12, -14, -20}},
     {{290, 1870, 2800, 3250, 3540}, {0, -15, -18, -20, -30}},
     {{400, 800, 2600, 2800, 3000}, {0, -10, -12, -12, -26}},
     {{350, 600, 2700, 2900, 3300}, {0, -20, -17, -14, -26}}},
    {{{660, 1120, 2750, 3000, 3350}, {0, -6, -23, -24, -38}},
     {{440, 1800, 2700, 3000, 3300}, {0, -14, -18, -20, -20}},
     {{270, 1850, 2900, 3350, 3590}, {0, -24, -24, -36, -36}},
     {{430, 820, 2700, 3000, 3300}, {0, -10, -26, -22, -34}},
     {{370, 630, 2750, 3000, 3400}, {0, -20, -23, -30, -34}}},
    {{{800, 1150, 2800, 3500, 4950}, {0, -4, -20, -36, -60}},
     {{400, 1600, 2700, 3300, 4950}, {0, -24, -30, -35, -60}},
     {{350, 1700, 2700, 3700, 4950}, {0, -20, -30, -36, -60}},
     {{450, 800, 2830, 3500, 4950}, {0, -9, -16, -28, -55}},
     {{325, 700, 2530, 3500, 4950}, {0, -12, -30, -40, -64}}},
    {{{800, 1150, 2900, 3900, 4950}, {0, -6, -32, -20, -50}},
     {{350, 2000, 2800, 3600, 4950}, {0, -20, -15, -40, -56}},
     {{270, 2140, 2950, 3900, 4950}, {0, -12, -26, -26, -44}},
     {{450, 800, 2830, 3800, 4950}, {0, -11, -22, -22, -50}},
     {{325, 700, 2700, 3800, 4950}, {0, -16, -35, -40, -60}}}};

constexpr double HzToPitch(double hz) { return kSemitone * (69.0 + 12.0 * tm::Log(hz / 440.0) / tm::kLn2); }

}  // namespace

constexpr std::array<VowelRecord, 17> kVowelData = {{{6, 54, 121, 9, 9, 0},
                                                      {18, 50, 51, 12, 10, 5},
                                                      {11, 24, 70, 13, 8, 0},
                                                      {15, 69, 74, 14, 12, 7},
                                                      {16, 37, 111, 14, 8, 1},
                                                      {18, 51, 62, 14, 12, 6},
                                                      {6, 26, 81, 5, 5, 5},
                                                      {6, 73, 99, 7, 10, 14},
                                                      {27, 40, 89, 15, 13, 1},
                                                      {18, 51, 62, 13, 12, 6},
                                                      {15, 69, 93, 14, 12, 7},
                                                      {10, 84, 110, 13, 10, 8},
                                                      {23, 44, 87, 15, 12, 1},
                                                      {13, 29, 80, 13, 8, 0},
                                                      {6, 46, 81, 12, 3, 0},
                                                      {9, 51, 95, 15, 3, 0},
                                                      {6, 73, 99, 7, 3, 14}}};

// Row p (phase step) of 16 amplitude steps: rows 5 to 7 mirror rows 3 to 1,
// rows 9 to 15 are the first half negated.
constexpr std::array<int16_t, 256> kFormantWaveA = [] {
  std::array<int16_t, 256> t{};
  for (int p = 0; p < 8; ++p) {
    const int16_t* row = kFormantRowsA[p <= 4 ? p : 8 - p];
    for (int a = 0; a < 16; ++a) {
      t[p * 16 + a] = row[a];
      t[(p + 8) * 16 + a] = static_cast<int16_t>(-row[a]);
    }
  }
  return t;
}();

constexpr std::array<int16_t, 256> kFormantWaveB = [] {
  std::array<int16_t, 256> t{};
  for (int p = 0; p < 8; ++p) {
    for (int a = 0; a < 16; ++a) {
      t[p * 16 + a] = kFormantRowB[a];
      t[(p + 8) * 16 + a] = static_cast<int16_t>(-kFormantRowB[a]);
    }
  }
  return t;
}();

// A fast sine-squared rise to its peak at 15.5 entries and a slow
// cosine-squared fall to zero at 255.
constexpr Curve kVosimWindow = [] {
  constexpr double kPeakAt = 15.5;
  constexpr double kEnd = 255.0;
  Curve t{};
  for (int i = 0; i < kWaveSize; ++i) {
    double w = 0.0;
    if (i < kPeakAt) {
      const double s = tm::Sin(tm::kPi * 0.5 * i / kPeakAt);
      w = s * s;
    } else if (i < kEnd) {
      const double c = tm::Cos(tm::kPi * 0.5 * (i - kPeakAt) / (kEnd - kPeakAt));
      w = c * c;
    }
    t[i] = static_cast<uint16_t>(Floor(65535.0 * w));
  }
  return t;
}();
static_assert(kVosimWindow[1] == 670 && kVosimWindow[8] == 34427 && kVosimWindow[15] == 65366 &&
              kVosimWindow[16] == 65534 && kVosimWindow[256] == 0);

namespace {

struct Complex {
  double re, im;
};

// The integral of e^(i v x) over p..q.
constexpr Complex SpanIntegral(double p, double q, double v) {
  const double half = 0.5 * v * (q - p);
  const double sinc = half * half < 1e-12 ? 1.0 - half * half / 6.0 : tm::Sin(half) / half;
  const double middle = 0.5 * v * (p + q);
  return {(q - p) * sinc * tm::Cos(middle), (q - p) * sinc * tm::Sin(middle)};
}

// The integral over p..q of cos(k (x - p)) e^(i v x).
constexpr Complex CosineSpanIntegral(double p, double q, double k, double v) {
  const Complex up = SpanIntegral(p, q, v + k);
  const Complex down = SpanIntegral(p, q, v - k);
  const double c = tm::Cos(k * p), s = tm::Sin(k * p);
  // e^(-ikp) up + e^(ikp) down, halved.
  return {0.5 * (c * up.re + s * up.im + c * down.re - s * down.im),
          0.5 * (c * up.im - s * up.re + c * down.im + s * down.re)};
}

}  // namespace

// The window above in closed form: its rise (1 - cos)/2 to 15.5/256 and its
// fall (1 + cos)/2 to 255/256, each against e^(i 2 pi r x).
constexpr std::array<SpectrumPoint, kVosimSpectrumSize> kVosimWindowSpectrum = [] {
  constexpr double kPeak = 15.5 / 256.0;
  constexpr double kEnd = 255.0 / 256.0;
  constexpr double kRise = tm::kPi / kPeak;
  constexpr double kFall = tm::kPi / (kEnd - kPeak);
  std::array<SpectrumPoint, kVosimSpectrumSize> t{};
  for (int i = 0; i < kVosimSpectrumSize; ++i) {
    const double v = 2.0 * tm::kPi * i / kVosimSpectrumSteps;
    const Complex rise = SpanIntegral(0.0, kPeak, v);
    const Complex rise_cos = CosineSpanIntegral(0.0, kPeak, kRise, v);
    const Complex fall = SpanIntegral(kPeak, kEnd, v);
    const Complex fall_cos = CosineSpanIntegral(kPeak, kEnd, kFall, v);
    const double re = 0.5 * (rise.re - rise_cos.re + fall.re + fall_cos.re);
    const double im = 0.5 * (rise.im - rise_cos.im + fall.im + fall_cos.im);
    t[i] = {static_cast<int16_t>(Round(32768.0 * re)), static_cast<int16_t>(Round(32768.0 * im))};
  }
  return t;
}();
// The window's mean is 255/512.
static_assert(kVosimWindowSpectrum[0].cos == 16320 && kVosimWindowSpectrum[0].sin == 0);

constexpr std::array<int16_t, 2 * kFofEntries> kFofFormantData = [] {
  std::array<int16_t, 2 * kFofEntries> t{};
  for (int c = 0; c < kFofSteps; ++c) {
    for (int v = 0; v < kFofSteps; ++v) {
      for (int k = 0; k < kFofFormants; ++k) {
        const Formants& f = kSungVowels[c][v];
        const int i = (c * kFofSteps + v) * kFofFormants + k;
        t[i] = static_cast<int16_t>(Round(HzToPitch(f.hz[k])));
        t[kFofEntries + i] = static_cast<int16_t>(Round(16384.0 * tm::Exp(f.db[k] / 20.0 * tm::Log(10.0))));
      }
    }
  }
  return t;
}();

constexpr std::array<int16_t, 11> kBellPartials = {-1284, -1283, -184, -183, 385, 1175,
                                                   1536,  2233,  2434, 2934, 3110};
constexpr std::array<int16_t, 6> kDrumPartials = {0, 0, 1041, 1747, 1846, 3072};

}  // namespace tesmar
