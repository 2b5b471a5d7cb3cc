/*
 * Computes the kit's lookup tables from their formulas while compiling, so they cost no start-up
 * time and are ready before any static object runs. Each table has one entry more than its number
 * of steps, so that interpolating in the last step still has a right-hand neighbour.
 */
#include "holmet/tables.h"

#include "dsp/sine_table.h"
#include "dsp/table_math.h"

namespace holmet {
namespace {

namespace tm = dsp::table_math;

// The entries are floored or truncated; the nudge keeps entries that are
// exact integers in theory (the sine peak, the envelope top) from landing one
// below.
constexpr double kNudge = 1e-7;
// The cast cuts toward zero, so negative fractions need one less: -2.5 becomes -2, then -3.
constexpr double Floor(double x) {
  const auto i = static_cast<long long>(x + kNudge);
  return static_cast<double>(x + kNudge < static_cast<double>(i) ? i - 1 : i);
}
// Nudges away from zero on either side, then drops the fraction.
constexpr double Trunc(double x) {
  return static_cast<double>(static_cast<long long>(x < 0 ? x - kNudge : x + kNudge));
}
constexpr double Round(double x) { return Floor(x + 0.5); }

// One entry per semitone, with 440 Hz at 69. The cutoff stops at 6000 Hz, which holds the
// coefficient at 25078.
constexpr std::array<uint16_t, 257> MakeCutoff() {
  std::array<uint16_t, 257> t{};
  for (int i = 0; i < 257; ++i) {
    double f = 440.0 * tm::Exp2((i - 69) / 12.0);
    f = f < 6000.0 ? f : 6000.0;
    t[i] = static_cast<uint16_t>(Floor(2.0 * 32767.0 * tm::Sin(tm::kPi * f / 48000.0)));
  }
  return t;
}

// Dividing by 257 leaves the last entry at 63, so full resonance keeps a trace of damping. Entry 0
// is the formula's own value there.
constexpr std::array<uint16_t, 257> MakeDamping() {
  std::array<uint16_t, 257> t{};
  t[0] = 65534;
  for (int i = 1; i < 257; ++i) t[i] = static_cast<uint16_t>(Floor(65534.0 * (1.0 - tm::Pow(i / 257.0, 0.25))));
  return t;
}

// Runs from an envelope of 24 samples to one of 384000, eight seconds at 48 kHz. Mixing the
// increments in a bent scale spreads the lengths between more evenly over the range.
constexpr std::array<uint32_t, 257> MakeDecayIncrement() {
  const double a = tm::Pow(4294967296.0 / 24.0, -0.175);
  const double b = tm::Pow(4294967296.0 / 384000.0, -0.175);
  std::array<uint32_t, 257> t{};
  for (int i = 0; i < 257; ++i) t[i] = static_cast<uint32_t>(Floor(tm::Pow(a + (b - a) * i / 256.0, -1.0 / 0.175)));
  return t;
}

// One octave in steps of an eighth of a semitone, from note 116 to 128.
constexpr std::array<uint32_t, 97> MakeOctaveIncrement() {
  std::array<uint32_t, 97> t{};
  for (int i = 0; i < 97; ++i)
    t[i] = static_cast<uint32_t>(
        Floor(4294967296.0 * 440.0 * tm::Exp2((14848 + 16 * i - 8832) / 1536.0) / 48000.2603545));
  return t;
}

// Dividing by top makes entry 255 exactly 65535, and 256 repeats it, so a falling envelope really
// ends at 0.
constexpr std::array<uint16_t, 257> MakeExpoEnvelope() {
  const double top = 1.0 - tm::Exp(-4.0 * (255 / 256.0));
  std::array<uint16_t, 257> t{};
  for (int i = 0; i < 257; ++i) {
    const double x = (i < 255 ? i : 255) / 256.0;
    t[i] = static_cast<uint16_t>(Floor(65535.0 * (1.0 - tm::Exp(-4.0 * x)) / top));
  }
  return t;
}

// Scaled to reach 32767 at both ends, with 0 at entry 512.
constexpr std::array<int16_t, 1025> MakeOverdrive() {
  std::array<int16_t, 1025> t{};
  for (int i = 0; i < 1025; ++i)
    t[i] = static_cast<int16_t>(Round(32767.0 * tm::Tanh(5.0 * (i - 512) / 512.0) / tm::Tanh(5.0)));
  return t;
}

}  // namespace

constinit const std::array<uint16_t, 257> kCutoffTable = MakeCutoff();
constinit const std::array<uint16_t, 257> kDampingTable = MakeDamping();
constinit const std::array<uint32_t, 257> kDecayIncrementTable = MakeDecayIncrement();
constinit const std::array<uint32_t, 97> kOctaveIncrementTable = MakeOctaveIncrement();
constinit const std::array<uint16_t, 257> kExpoEnvelopeTable = MakeExpoEnvelope();
// Truncating toward zero, where Floor would not, keeps the two half-waves mirror images.
constinit const std::array<int16_t, 1025> kSineTable =
    dsp::SineTable<1024>([](double s) { return static_cast<int16_t>(Trunc(32767.0 * s)); });
constinit const std::array<int16_t, 1025> kOverdriveTable = MakeOverdrive();

}  // namespace holmet
