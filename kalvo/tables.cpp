/*
 * Builds the constant tables the voices read and the small readers that go with them. The sine,
 * the two 257-entry curves and the FM ratios are computed in constant expressions, the rest is
 * typed in, and being constexpr they all hold their values before any code runs. CurveAt reads the
 * 257-entry curves and SineAt the sine, both interpolating, while ToPhase turns cycles into the
 * 32-bit phase that SineAt takes.
 */
#include "kalvo/tables.h"

#include "dsp/fixed_point.h"
#include "dsp/sine_table.h"
#include "dsp/table_math.h"

namespace kalvo {
namespace {

namespace tm = dsp::table_math;

// Formed as e^(x ln 10) from table_math, because std::pow can't be relied on in a constant
// expression.
constexpr double Pow10(double x) { return tm::Exp(x * tm::Log(10.0)); }

// Holds one value over the entries first to last of kFmRatios, both ends included.
struct Plateau {
  int first;
  int last;
  double semitones;
};

// Must stay in ascending order without overlaps, starting at 0 and ending at kFmRatioSize - 1, so
// that the plateaus and the ramps between them write each entry. Neighbours such as {0, 2} and {3,
// 5} leave no room for a ramp and make a plain step.
constexpr Plateau kFmPlateaus[] = {
    {0, 2, -12.0},     {3, 5, -11.84},     {13, 15, -6.0},    {19, 21, -4.182},
    {29, 31, 0.0},     {32, 34, 0.16},     {42, 44, 6.0},     {48, 50, 7.818},
    {54, 56, 9.6883},  {60, 62, 12.0},     {63, 65, 12.16},   {69, 71, 14.0391},
    {75, 77, 17.5132}, {78, 80, 18.0},     {82, 84, 19.0196}, {85, 87, 19.818},
    {89, 91, 21.5098}, {95, 97, 24.0},     {99, 101, 25.0196}, {105, 107, 26.8375},
    {109, 111, 27.8631}, {115, 117, 30.0}, {125, 128, 36.0},
};

}  // namespace

extern constexpr std::array<float, kSineSize + 1> kSine = dsp::SineTable<kSineSize>();

// Runs from 1 to 10000, so CurveAt at x gives about 10^(4x): 0.5 reads entry 128, which is 100.
extern constexpr std::array<float, kCurveSize> kFourDecades = [] {
  std::array<float, kCurveSize> t{};
  for (int i = 0; i < kCurveSize; ++i) t[i] = static_cast<float>(Pow10(i / 64.0));
  return t;
}();

// Below 0.25 the partials compress, up to 0.3 they stay harmonic, then they
// stretch exponentially and finally bend up towards 2.
extern constexpr std::array<float, kCurveSize> kStiffness = [] {
  std::array<float, kCurveSize> t{};
  for (int i = 0; i < kCurveSize; ++i) {
    const double x = i / 256.0;
    double v;
    if (x < 0.25) {
      // Rises from -0.0625 at x = 0 to 0 at 0.25, meeting the flat part without a step.
      v = -(0.25 - x) * 0.25;
    } else if (x < 0.3) {
      v = 0.0;
    } else if (x < 0.9) {
      // Starts at 0.01 - 0.01 = 0 for x = 0.3 and ends near 1.0016 at 0.9, close to the 1.0 where
      // the next branch begins.
      v = 0.01 * Pow10(2.005 * (x - 0.3) / 0.6) - 0.01;
    } else {
      const double y = (x - 0.9) / 0.1;
      // Squaring y makes the bend start level; the cosine goes from 1 to -1, so v goes from 1 to
      // 2.
      v = 1.5 - tm::Cos(tm::kPi * y * y) / 2.0;
    }
    t[i] = static_cast<float>(v);
  }
  // The formula gives entry 255 about 1.986. With both last entries at 2, the final interval is
  // flat and reads exactly 2.
  t[255] = 2.0f;
  t[256] = 2.0f;
  return t;
}();

// Plateaus of musical ratios joined by straight ramps.
extern constexpr std::array<float, kFmRatioSize> kFmRatios = [] {
  std::array<float, kFmRatioSize> t{};
  const int count = static_cast<int>(sizeof(kFmPlateaus) / sizeof(kFmPlateaus[0]));
  for (int p = 0; p < count; ++p) {
    const Plateau& a = kFmPlateaus[p];
    for (int i = a.first; i <= a.last; ++i) t[i] = static_cast<float>(a.semitones);
    // The last plateau has no successor to ramp to, and p + 1 would index past the array.
    if (p + 1 == count) break;
    const Plateau& b = kFmPlateaus[p + 1];
    for (int i = a.last + 1; i < b.first; ++i) {
      // Between {3, 5, -11.84} and {13, 15, -6.0}, entry 9 has w = 4/8 and becomes -8.92.
      const double w = static_cast<double>(i - a.last) / (b.first - a.last);
      t[i] = static_cast<float>(a.semitones + (b.semitones - a.semitones) * w);
    }
  }
  return t;
}();

// The rows list eight, four and two notes for polyphony 1, 2 and 4. Unlisted slots are filled with
// 0, which is also a real note, so a reader must take the count from the polyphony. Notes aren't
// always ascending.
extern constexpr ChordRows kSympatheticChords = {{
    {{
        {-12, -0.01f, 0, 0.01f, 0.02f, 11.98f, 11.99f, 12},
        {-12, -5, 0, 6.99f, 7, 11.99f, 12, 19},
        {-12, -5, 0, 5, 7, 11.99f, 12, 17},
        {-12, -5, 0, 3, 7, 3.01f, 12, 19},
        {-12, -5, 0, 3, 7, 3.01f, 10, 19},
        {-12, -5, 0, 3, 14, 3.01f, 10, 19},
        {-12, -5, 0, 3, 7, 3.01f, 10, 17},
        {-12, -5, 0, 2, 7, 9, 16, 19},
        {-12, -5, 0, 4, 7, 11, 14, 19},
        {-12, -5, 0, 4, 7, 11, 10.99f, 19},
        {-12, -5, 0, 4, 7, 11.99f, 12, 19},
    }},
    {{
        {-12, 0, 0.01f, 12},
        {-12, 6.99f, 7, 12},
        {-12, 5, 7, 12},
        {-12, 3, 11.99f, 12},
        {-12, 3, 10, 12},
        {-12, 3, 10, 14},
        {-12, 3, 10, 17},
        {-12, 2, 9, 16},
        {-12, 4, 11, 14},
        {-12, 4, 7, 11},
        {-12, 4, 7, 12},
    }},
    {{
        {0, -12}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 7}, {0, 9}, {0, 10}, {0, 11}, {0, 12}, {-12, 12},
    }},
}};

// Here the rows list eight, six and three notes, again padded with 0, and each chord ascends.
extern constexpr ChordRows kChordSynthChords = {{
    {{
        {-12, -0.01f, 0, 0.01f, 0.02f, 11.99f, 12, 24},
        {-12, -5.01f, -5, 0, 7, 12, 19, 24},
        {-12, -5, 0, 5, 7, 12, 17, 24},
        {-12, -5, 0, 0.01f, 3, 12, 19, 24},
        {-12, -5.01f, -5, 0, 3, 10, 19, 24},
        {-12, -5, 0, 3, 10, 14, 19, 24},
        {-12, -5.01f, -5, 0, 3, 10, 17, 24},
        {-12, -5, 0, 2, 9, 16, 19, 24},
        {-12, -5, 0, 4, 11, 14, 19, 24},
        {-12, -5, 0, 4, 7, 11, 19, 24},
        {-12, -5, 0, 4, 7, 12, 19, 24},
    }},
    {{
        {-12, -0.01f, 0, 0.01f, 12, 12.01f},
        {-12, -5.01f, -5, 0, 7, 12},
        {-12, -5, 0, 5, 7, 12},
        {-12, -5, 0, 0.01f, 3, 12},
        {-12, -5.01f, -5, 0, 3, 10},
        {-12, -5, 0, 3, 10, 14},
        {-12, -5, 0, 3, 10, 17},
        {-12, -5, 0, 2, 9, 16},
        {-12, -5, 0, 4, 11, 14},
        {-12, -5, 0, 4, 7, 11},
        {-12, -5, 0, 4, 7, 12},
    }},
    {{
        {0, 0.01f, 12},
        {0, 7, 12},
        {5, 7, 12},
        {0, 3, 12},
        {0, 3, 10},
        {3, 10, 14},
        {3, 10, 17},
        {2, 9, 16},
        {4, 11, 14},
        {4, 7, 11},
        {4, 7, 12},
    }},
}};

// The rows aren't normalised: the first sums to 1 and the sixth to 6.
extern constexpr std::array<std::array<float, 6>, kRegistrationCount> kRegistrations = {{
    {1, 0, 0, 0, 0, 0},
    {1, 1, 0, 0, 0, 0},
    {1, 0, 1, 0, 0, 0},
    {1, 0.1f, 0, 0, 1, 0},
    {1, 0.5f, 1, 0, 1, 0},
    {1, 1, 1, 1, 1, 1},
    {0, 1, 1, 1, 1, 0},
    {0, 0.5f, 1, 0, 1, 0},
    {0, 0, 1, 0, 1, 0},
    {0, 0, 0, 0, 1, 0},
    {0, 0, 0, 0, 0, 1},
}};

extern constexpr std::array<std::array<float, 3>, kVowelCount> kVowelFormants = {{
    {700, 1100, 2400},
    {500, 1300, 1700},
    {400, 2000, 2500},
    {600, 800, 2400},
    {300, 900, 2200},
}};

extern constexpr std::array<float, kStringCount> kStringLfoRates = {0.5f,  0.4f, 0.35f,  0.23f,
                                                                    0.211f, 0.2f, 0.171f, 0.0f};
extern constexpr std::array<float, kResonatorModelCount> kModelGains = {1.4f, 1.0f, 1.4f,
                                                                        0.7f, 1.0f, 1.4f};

float CurveAt(const std::array<float, kCurveSize>& curve, float x) {
  return dsp::InterpolateClamped(curve.data(), curve.size(), x * static_cast<float>(kCurveSize - 1));
}

// The top 12 bits pick the entry and the low 20 give t, which stays below 1. Phase 0x40000000
// reads entry 1024, the peak. Every 32-bit phase is valid, as i + 1 reaches at most the extra
// entry 4096.
float SineAt(uint32_t phase) {
  constexpr int kFractionBits = 32 - kSineBits;
  const uint32_t i = phase >> kFractionBits;
  const float t = static_cast<float>(phase & ((1u << kFractionBits) - 1)) * (1.0f / (1u << kFractionBits));
  return kSine[i] + (kSine[i + 1] - kSine[i]) * t;
}

// The clamp keeps the product near 4.3e18, within int64_t, so the cast is defined. Narrowing then
// keeps the fraction of a cycle: 1.25 gives 0x40000000 and -0.25 gives 0xC0000000.
uint32_t ToPhase(float cycles) {
  constexpr float kLimit = 1.0e9f;
  return static_cast<uint32_t>(static_cast<int64_t>(dsp::Clamp(cycles, -kLimit, kLimit) * 4294967296.0f));
}

}  // namespace kalvo
