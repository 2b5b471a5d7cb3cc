#include "tesmar/table_build.h"
#include "tesmar/tables.h"

namespace tesmar {
namespace {

using build::Floor;
using build::Knot;
using build::MonotoneLogCurve;
using build::NoteHz;
using build::Round;
namespace tm = dsp::table_math;

constexpr double kTwoToThe33 = 8589934592.0;
constexpr double kTwoToThe27 = 134217728.0;

constexpr double TablePitchHz(int i) {
  return NoteHz(static_cast<double>(kPitchTableBase + kPitchTableStep * i) / kSemitone);
}

// A shaper over -1..1 (entry 128 is 0); the last entry repeats the one
// before it, so a full-scale input reads flat.
template <class F>
constexpr Wave Shaper(F curve) {
  Wave w{};
  for (int i = 0; i < kWaveSize - 1; ++i)
    w[i] = static_cast<int16_t>(Round(32766.0 * curve((i - 128) / 128.0)));
  w[kWaveSize - 1] = w[kWaveSize - 2];
  return w;
}

// A triangle of period 4 through 0 with slope 1.
constexpr double Triangle(double u) {
  const double turns = u / 4.0;
  u -= 4.0 * static_cast<double>(Floor(turns + 0.25));  // -1 <= u < 3
  return u <= 1.0 ? u : 2.0 - u;
}

// Harmonic counts per buzz zone: the low zones hold what a 256-sample cycle
// can, the upper ones fewer, keeping each zone's top below Nyquist.
constexpr int kBuzzHarmonics[kBuzzZones] = {127, 127, 127, 127, 127, 127, 127, 81,
                                            51,  32,  20,  12,  8,   5,   1};

}  // namespace

constexpr std::array<uint32_t, kPitchTableSize> kIncrementTable = [] {
  std::array<uint32_t, kPitchTableSize> t{};
  for (int i = 0; i < kPitchTableSize; ++i)
    t[i] = static_cast<uint32_t>(Floor(kTwoToThe33 * TablePitchHz(i) / kSampleRate));
  return t;
}();
static_assert(kIncrementTable[0] == 594573364u && kIncrementTable[96] == 1189146729u);

constexpr std::array<uint32_t, kPitchTableSize> kPeriodTable = [] {
  std::array<uint32_t, kPitchTableSize> t{};
  for (int i = 0; i < kPitchTableSize; ++i)
    t[i] = static_cast<uint32_t>(Floor(kTwoToThe27 * kSampleRate / TablePitchHz(i)));
  return t;
}();
static_assert(kPeriodTable[0] == 1939073583u && kPeriodTable[96] == 969536791u);

constexpr Wave kSineWave = [] {
  Wave w{};
  for (int i = 0; i < kWaveSize; ++i)
    w[i] = static_cast<int16_t>(Round(kSineWaveMean - kSineWaveAmplitude * tm::Cos(2.0 * tm::kPi * i / 256.0)));
  return w;
}();
static_assert(kSineWave[0] == -32512 && kSineWave[128] == 32766 && kSineWave[256] == -32512);

constexpr std::array<Wave, kBuzzZones> kBuzzWaveBank = [] {
  double sine[256] = {};
  for (int i = 0; i < 256; ++i) sine[i] = tm::Sin(2.0 * tm::kPi * i / 256.0);
  std::array<Wave, kBuzzZones> bank{};
  for (int z = 0; z < kBuzzZones; ++z) {
    double sum[256] = {};
    double peak = 0.0;
    for (int i = 0; i < 256; ++i) {
      for (int k = 1; k <= kBuzzHarmonics[z]; ++k) sum[i] += sine[(k * i) & 255];
      peak = sum[i] > peak ? sum[i] : (-sum[i] > peak ? -sum[i] : peak);
    }
    for (int i = 0; i < 256; ++i) bank[z][i] = static_cast<int16_t>(Round(32767.0 * sum[i] / peak));
    bank[z][256] = bank[z][0];
  }
  return bank;
}();

constexpr Wave kOverdriveShaper = Shaper([](double x) { return tm::Tanh(8.0 * x); });
constexpr Wave kSoftClipShaper = Shaper([](double x) { return tm::Tanh(2.0 * x) / tm::Tanh(2.0); });
static_assert(kSoftClipShaper[0] == -32766 && kSoftClipShaper[128] == 0 && kSoftClipShaper[255] == 32728);

// Both fold curves have the same small-signal slope, so the two fold
// waveforms start equally loud; the sine curve folds back once on each side,
// the triangle curve twice.
constexpr Wave kSineFoldShaper = Shaper([](double x) { return tm::Sin(2.5 * tm::kPi * x); });
constexpr Wave kTriangleFoldShaper = Shaper([](double x) { return Triangle(9.0 * x); });
static_assert(kSineFoldShaper[0] == -32766 && kSineFoldShaper[128] == 0);

// The sine's weight w/65536 is about 0.44 near the centre and fades to about
// 0.001 towards full scale, where the shaper is all but the identity.
constexpr std::array<int32_t, kWaveSize> kSignatureShaper = [] {
  std::array<int32_t, kWaveSize> t{};
  for (int i = 0; i < kWaveSize - 1; ++i) {
    const int32_t x = 256 * i - 32768;
    const int32_t e = (x * 65535) >> 16;
    const int32_t f = (((e * e) >> 14) + 16) % 65536 + 128;
    const int32_t w = 4194304 / f;
    t[i] = static_cast<int32_t>((int64_t{w} * kSineWave[(3 * i) % 256] + int64_t{e} * (w ^ 65535)) >> 16);
  }
  t[kWaveSize - 1] = t[kWaveSize - 2];
  return t;
}();

// State-variable filter coefficient of note i at 96 kHz (2 sin(pi f / 96000)
// in 1/32768), the frequency held at 12 kHz, where the filters stay stable.
constexpr Curve kFilterCutoffTable = [] {
  Curve t{};
  for (int i = 0; i < kWaveSize; ++i) {
    const double hz = NoteHz(i) < 12000.0 ? NoteHz(i) : 12000.0;
    t[i] = static_cast<uint16_t>(Floor(65534.0 * tm::Sin(tm::kPi * hz / kSampleRate)));
  }
  return t;
}();
static_assert(kFilterCutoffTable[0] == 17 && kFilterCutoffTable[127] == 25078 && kFilterCutoffTable[256] == 25078);

// State-variable damping (2 at entry 0, resonance rising along the table).
constexpr Curve kFilterDampTable = [] {
  constexpr Knot kKnots[] = {{0, 65534}, {32, 26717}, {128, 10639}, {256, 253}};
  Curve t{};
  for (int i = 0; i < kWaveSize; ++i) t[i] = static_cast<uint16_t>(Round(MonotoneLogCurve(kKnots, i)));
  return t;
}();

// Level compensation for the resonant noise filter.
constexpr Curve kFilterGainTable = [] {
  constexpr Knot kKnots[] = {{0, 32767}, {96, 15386}, {256, 2038}};
  Curve t{};
  for (int i = 0; i < kWaveSize; ++i) t[i] = static_cast<uint16_t>(Round(MonotoneLogCurve(kKnots, i)));
  return t;
}();

// 65536 cos(w) of note i for the 48 kHz two-pole resonators.
constexpr std::array<uint16_t, kResonatorTableSize> kResonatorCoefficientTable = [] {
  std::array<uint16_t, kResonatorTableSize> t{};
  for (int i = 0; i < kResonatorTableSize; ++i) {
    const int64_t c = Floor(65536.0 * tm::Cos(2.0 * tm::kPi * NoteHz(i) / 48000.0));
    t[i] = static_cast<uint16_t>(c < 0 ? 0 : (c > 65535 ? 65535 : c));
  }
  return t;
}();

// Input gains of the resonators: a resonance's peak grows as its pitch falls,
// so low notes are fed less.
constexpr std::array<uint16_t, kResonatorTableSize> kResonatorGainTable = [] {
  constexpr Knot kKnots[] = {{0, 1}, {60, 58}, {69, 128}, {128, 256}};
  std::array<uint16_t, kResonatorTableSize> t{};
  for (int i = 0; i < kResonatorTableSize; ++i)
    t[i] = static_cast<uint16_t>(Round(MonotoneLogCurve(kKnots, i)));
  return t;
}();

constexpr std::array<int16_t, 65> kIntervalTable = {
    -3072, -3072, -3068, -2944, -2816, -2688, -2560, -2432, -2304, -2180, -2176, -2048, -1920,
    -1792, -1664, -1540, -1536, -1408, -1280, -1152, -1024, -900,  -896,  -768,  -640,  -512,
    -384,  -256,  -128,  -24,   -8,    -4,    0,     4,     8,     24,    128,   256,   384,
    512,   640,   768,   896,   900,   1024,  1152,  1280,  1408,  1536,  1540,  1664,  1792,
    1920,  2048,  2176,  2180,  2304,  2432,  2560,  2688,  2816,  2944,  3068,  3072,  3072};

constexpr std::array<int16_t, 129> kFmRatioQuantizer = {
    7168,  7168,  7168,  7360,  7552,  7744,  7936,  8128,  8320,  8512,  8704,  8896,  9088,
    9280,  9472,  9664,  9856,  10048, 10240, 10240, 10240, 10432, 10624, 10816, 11008, 11200,
    11392, 11584, 11776, 11968, 12160, 12352, 12544, 12736, 12928, 13312, 13312, 13312, 13352,
    13352, 13352, 13726, 14100, 14474, 14848, 14848, 14848, 15080, 15313, 15313, 15313, 15581,
    15848, 16116, 16384, 16384, 16384, 16424, 16424, 16424, 16798, 17172, 17546, 17920, 17920,
    17920, 18152, 18385, 18385, 18385, 18624, 18864, 18864, 18864, 19160, 19456, 19456, 19456,
    19496, 19496, 19496, 19737, 19978, 19978, 19978, 20200, 20422, 20645, 20867, 20867, 20867,
    20992, 20992, 20992, 21253, 21253, 21253, 21457, 21457, 21457, 21673, 21890, 21890, 21890,
    22209, 22528, 22528, 22528, 22789, 22789, 22789, 23021, 23254, 23254, 23254, 23516, 23516,
    23516, 23790, 24064, 24064, 24064, 24448, 24832, 25216, 25600, 25600, 25600, 25600};

}  // namespace tesmar
