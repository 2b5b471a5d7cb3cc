/*
 * Builds the module's lookup tables and filter coefficients as constants, from formulas, curve
 * points or listed halves, and turns notes into oscillator increments. Table sizes and layouts are
 * tied to how the readers index them: interpolated tables have one entry past the last cell, and
 * the symmetric filters are stored in full. Only the note conversion runs at playback time,
 * combining a coarse and a fine pitch table.
 */
#include "fendra/tables.h"

#include <cstdint>

#include "dsp/clamp.h"
#include "dsp/monotone_curve.h"
#include "dsp/table_math.h"

namespace fendra {
namespace {

namespace tm = dsp::table_math;

// Scales both crossfade curves, so their squares add up to 0.5 and each gain is 0.5 at the
// midpoint.
constexpr double kHalfSqrt2 = 0.70710678118654752;

template <bool kRising>
constexpr std::array<float, kXfadeSize> MakeXfade() {
  std::array<float, kXfadeSize> t{};
  for (int i = 0; i < kXfadeSize; ++i) {
    // Overshoots 0..1 at both ends before the clamp, so entries 0 to 4 and 253 to 256 are flat and
    // a control near its end stop gives one signal alone.
    double y = 1.04 * i / 257.0 - 0.02;
    y = y < 0.0 ? 0.0 : (y > 1.0 ? 1.0 : y);
    t[i] = static_cast<float>(kHalfSqrt2 * (kRising ? tm::Sin(0.5 * tm::kPi * y) : tm::Cos(0.5 * tm::kPi * y)));
  }
  return t;
}

// The folder's shape: slow outer flanks, then folds that come faster
// towards the centre, through these crossings and extremes.
constexpr dsp::MonotoneCurve<27> kFoldPoints = {
    {0,    1024, 1536, 1746, 1791, 1833, 1891, 1926, 1949, 1971, 1995, 2016, 2032, 2048,
     2064, 2082, 2103, 2131, 2156, 2183, 2224, 2302, 2360, 2424, 2560, 3072, 4096},
    {-0.868, -0.840, -0.755, 0.0,  0.505, 0.0,   -0.628, 0.0,  0.561, 0.0,   -0.615, 0.0,   0.595, 0.0048,
     -0.595, 0.0,    0.614,  0.0, -0.560, 0.0,   0.628,  0.0, -0.506, 0.0,   0.653,  0.819, 0.868}};

constexpr std::array<float, kFoldSize> MakeFold() {
  std::array<float, kFoldSize> t{};
  for (int i = 0; i < kFoldSize; ++i) t[i] = static_cast<float>(kFoldPoints(i));
  return t;
}

// Entry i is note i - 48, so entry 129 is note 81, 440 Hz. The cap of 0.125 takes hold from entry
// 175, note 127, and applies before the fine ratio is multiplied in.
constexpr std::array<float, 256> MakePitchCoarse() {
  std::array<float, 256> t{};
  for (int i = 0; i < 256; ++i) {
    const double f = 440.0 / 48000.0 * tm::Exp2((i - 129) / 12.0);
    t[i] = static_cast<float>(f < 0.125 ? f : 0.125);
  }
  return t;
}

// One partial: harmonic number h, with the complex amplitude a + ib.
struct Harmonic {
  int h;
  double a, b;
};

// The in-phase wave is the real part of the summed partials and the quadrature wave the negated
// imaginary part, so each partial is a quarter cycle apart between the two. The sine pair comes
// out as -sin and -cos.
template <size_t N>
constexpr std::array<std::array<float, kWaveSize>, 2> MakeWavePair(const Harmonic (&harmonics)[N]) {
  std::array<std::array<float, kWaveSize>, 2> pair{};
  for (int i = 0; i < kWaveSize; ++i) {
    // The last entry repeats the first exactly, so interpolation across the wrap has no rounding
    // step.
    const double theta = 2.0 * tm::kPi * (i == 1024 ? 0 : i) / 1024.0;
    double in_phase = 0.0, quadrature = 0.0;
    for (const Harmonic& x : harmonics) {
      const double c = tm::Cos(x.h * theta), s = tm::Sin(x.h * theta);
      in_phase += x.a * c - x.b * s;
      quadrature += -x.b * c - x.a * s;
    }
    pair[0][i] = static_cast<float>(in_phase);
    pair[1][i] = static_cast<float>(quadrature);
  }
  return pair;
}

constexpr Harmonic kSinePair[] = {{1, 0.0, 1.0}};
constexpr Harmonic kBrightPair[] = {{1, 0.0, 0.55958}, {2, 0.0, 0.27979}, {5, 0.0, -0.27979}};
constexpr Harmonic kRichPair[] = {{2, 0.253873, -0.15874},  {3, 0.233107, 0.113526}, {4, -0.007893, -0.074471},
                                  {5, 0.255187, -0.199853}, {6, 0.193489, 0.070106}, {7, -0.030587, -0.142677}};

}  // namespace

// constinit makes the compiler evaluate each table, so they are ready before any dynamic
// initialiser in the program can read them.
constinit const std::array<float, kXfadeSize> kXfadeRising = MakeXfade<true>();
constinit const std::array<float, kXfadeSize> kXfadeFalling = MakeXfade<false>();
constinit const std::array<float, kFoldSize> kFoldCurve = MakeFold();
constinit const std::array<float, 256> kPitchCoarse = MakePitchCoarse();
constinit const std::array<float, kSineSize> kSine = dsp::SineTable<kSineCycle, kSineSize>();
constinit const std::array<std::array<std::array<float, kWaveSize>, 2>, 3> kQuadratureWaves = {
    MakeWavePair(kSinePair), MakeWavePair(kBrightPair), MakeWavePair(kRichPair)};

// The order matters: even entries go to the first all-pass chain and odd ones to the second, and
// Init negates them.
constinit const float kHilbertCoefficients[kHilbertSections] = {
    0.999917448f, 0.999716043f, 0.999389768f, 0.998795271f, 0.997671843f, 0.995527983f,
    0.991431534f, 0.983619988f, 0.968801677f, 0.940976679f, 0.889714718f, 0.798478484f,
    0.645468414f, 0.411810875f, 0.0972566679f, -0.277538627f, -0.717635691f};

namespace {

// Mirrors a half listed from the outer tap to the centre: with N = 48, half[0] fills taps 0 and
// 47, half[23] taps 23 and 24. N must be 2H, or the taps would not all be filled as a mirror. The
// symmetry gives every frequency the same delay, (N - 1) / 2 samples.
template <size_t N, size_t H>
constexpr std::array<float, N> Symmetric(const float (&half)[H]) {
  std::array<float, N> full{};
  for (size_t k = 0; k < H; ++k) full[k] = full[N - 1 - k] = half[k];
  return full;
}

// Each of these three halves sums to about 0.5, so the full filters pass a constant at unity gain;
// changed taps must keep that sum.
constexpr float kOversamplingHalf[24] = {
    7.262131e-05f, -0.00038283825f, -0.0007839684f, -0.0014624341f, -0.002389832f, -0.0035213223f,
    -0.0047551813f, -0.005921447f,  -0.006783105f,  -0.0070483023f, -0.0063941996f, -0.0045013013f,
    -0.0010948357f, 0.0040118163f,  0.010877421f,   0.019402761f,   0.02931555f,    0.04017472f,
    0.05139574f,    0.062294953f,   0.072148725f,   0.08026214f,    0.08603927f,    0.08904305f};
constexpr float kPrototypeAHalf[18] = {
    7.037258e-05f, 0.00031330454f, 0.00083878567f, 0.0016158357f, 0.002304029f, 0.0021748587f,
    0.0002859952f, -0.0040115537f, -0.0103456555f, -0.01671165f,  -0.019423809f, -0.013946032f,
    0.0034613041f, 0.033818487f,   0.07408431f,    0.11718088f,   0.15366918f,   0.17462136f};
constexpr float kPrototypeBHalf[24] = {
    -0.0001503593f, -0.00027900687f, -0.00038689247f, -0.00032215202f, 6.9672154e-05f, 0.0008823357f,
    0.002050789f,   0.0032724265f,   0.0040005f,      0.0035476866f,   0.0013077597f,  -0.0029447891f,
    -0.008766847f,  -0.014883131f,   -0.019249834f,   -0.019394755f,   -0.012996242f,  0.0014259293f,
    0.023898996f,   0.052666515f,    0.08428276f,     0.11416509f,     0.1375022f,     0.15030135f};

}  // namespace

constinit const std::array<float, 48> kOversamplingFilter = Symmetric<48>(kOversamplingHalf);
constinit const std::array<float, 36> kPrototypeA = Symmetric<36>(kPrototypeAHalf);
constinit const std::array<float, 48> kPrototypeB = Symmetric<48>(kPrototypeBHalf);

float NoteToFrequency(float note) {
  const int32_t n = dsp::TruncClamp(note * 256.0f, -12288, 53247);
  return kPitchCoarse[(n + 12288) >> 8] * kPitchFine[n & 255];
}

}  // namespace fendra
