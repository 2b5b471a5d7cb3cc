/*
 * Builds the lookup tables as constant expressions, so they need no start-up code and have no
 * initialisation order, and encodes mu-law at run time. The header's extern declarations must come
 * first: they give these constexpr arrays external linkage, which they would otherwise lack.
 */
#include "mesvik/tables.h"

#include "dsp/table_math.h"

namespace mesvik {
namespace {

namespace tm = dsp::table_math;

// acos of c > -1 through the half-angle arctangent; only the tables use it.
constexpr double Acos(double c) { return 2.0 * tm::Atan(tm::Sqrt((1.0 - c) / (1.0 + c))); }

constexpr double Asin(double s) { return 0.5 * tm::kPi - Acos(s); }

// Squared rise of the spectral window over x = 0..1: the regularised
// incomplete beta function I_x(2.5, 2.5). It rises as x^2.5 and meets
// u(x) + u(1 - x) = 1, which makes the window power-complementary at half
// a frame. With phi = acos(1 - 2x) it has the closed form below.
constexpr double SpectralRise(double x) {
  // x = 1 would divide by zero in Acos. The window builder stops at x = 0.5, where phi is pi / 2,
  // both sines vanish and the result is 0.5.
  const double phi = Acos(1.0 - 2.0 * x);
  return (phi - 2.0 / 3.0 * tm::Sin(2.0 * phi) + tm::Sin(4.0 * phi) / 12.0) / tm::kPi;
}

}  // namespace

constexpr std::array<float, kSineTableSize> kSineTable = dsp::SineTable<kSineTableCycle, kSineTableSize>();

constexpr std::array<float, kGrainSizeTableSize> kGrainSizeTable = [] {
  std::array<float, kGrainSizeTableSize> t{};
  for (int i = 0; i < kGrainSizeTableSize; ++i) {
    const double v = 1024.0 * tm::Exp2(i / 64.0);
    // The small bias keeps a value such as 2047.9999999999 at i = 64 from truncating to 2047
    // instead of 2048.
    t[i] = static_cast<float>(static_cast<long long>(v + 1e-9));
  }
  return t;
}();

constexpr std::array<float, kGrainWindowSize> kGrainWindow = [] {
  std::array<float, kGrainWindowSize> t{};
  for (int i = 0; i < kGrainWindowSize; ++i)
    t[i] = static_cast<float>(0.5 - 0.5 * tm::Cos(tm::kPi * i / 4096.0));
  return t;
}();

// Values truncate: k = 256 is asin(0.5), a twelfth of a turn, stored as 5461.
constexpr std::array<uint16_t, kArcSineTableSize> kArcSineTable = [] {
  std::array<uint16_t, kArcSineTableSize> t{};
  for (int k = 0; k < 512; ++k)
    t[k] = static_cast<uint16_t>(Asin(k / 512.0) * 65536.0 / (2.0 * tm::kPi));
  t[512] = 16383;  // not a full quarter turn
  return t;
}();

// The first loop fills the rise from both ends, so the squares of entries i and 2048 - i sum to 1;
// both writes meet at entry 1024 with sqrt(0.5).
constexpr std::array<float, kSpectralWindowSize> kSpectralWindow = [] {
  std::array<float, kSpectralWindowSize> t{};
  constexpr int kHalf = kSpectralWindowSize / 2;
  for (int i = 0; i <= kHalf / 2; ++i) {
    const double u = SpectralRise(static_cast<double>(i) / kHalf);
    t[i] = static_cast<float>(tm::Sqrt(u));
    t[kHalf - i] = static_cast<float>(tm::Sqrt(1.0 - u));
  }
  // Mirrors the rise into the fall. Entry 0 has no twin, so the window is periodic: 0 at the
  // start, 1 at 2048 and no second zero at the end.
  for (int i = 1; i < kHalf; ++i) t[kSpectralWindowSize - i] = t[i];
  return t;
}();

constexpr std::array<uint8_t, 256> kBitReverseTable = [] {
  std::array<uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    int r = 0;
    // Bit k moves to bit 7 - k, so 6 becomes 96.
    for (int k = 0; k < 8; ++k) r |= ((b >> k) & 1) << (7 - k);
    t[b] = static_cast<uint8_t>(r);
  }
  return t;
}();

constexpr std::array<int16_t, 256> kMuLawDecode = [] {
  std::array<int16_t, 256> t{};
  for (int code = 0; code < 256; ++code) {
    // Codes are stored inverted. 0xFF gives u = 0 and decodes to 0; 0x00 gives u = 0xFF, magnitude
    // 252 << 7 = 32256, and decodes to -32124.
    const int u = ~code & 0xFF;
    const int magnitude = (((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4);
    t[code] = static_cast<int16_t>((u & 0x80) ? 0x84 - magnitude : magnitude - 0x84);
  }
  return t;
}();

namespace {
// The 1.04 stretch overshoots to -0.02 and 1.02 at the ends, and the clamp turns these into
// exactly 0 and a quarter turn.
constexpr double CrossfadeAngle(int i) {
  const double x = i / 16.0;
  const double v = 0.5 + 1.04 * (x - 0.5);
  return 0.5 * tm::kPi * (v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v));
}
}  // namespace

// With kFadeOut the squares sum to 0.5 at every entry; both tables hold 0.5 at entry 8.
constexpr std::array<float, kCrossfadeTableSize> kFadeIn = [] {
  std::array<float, kCrossfadeTableSize> t{};
  for (int i = 0; i < kCrossfadeTableSize; ++i)
    t[i] = static_cast<float>(tm::Sqrt(0.5) * tm::Sin(CrossfadeAngle(i)));
  return t;
}();

constexpr std::array<float, kCrossfadeTableSize> kFadeOut = [] {
  std::array<float, kCrossfadeTableSize> t{};
  for (int i = 0; i < kCrossfadeTableSize; ++i)
    t[i] = static_cast<float>(tm::Sqrt(0.5) * tm::Cos(CrossfadeAngle(i)));
  return t;
}();

constexpr std::array<float, kHalfRateTaps> kHalfRateFilter = [] {
  constexpr float kHalf[23] = {
      -0.000692860689f, -0.00589468284f, 0.000439390395f, 0.00535201002f, 0.00183357554f,
      -0.00710385293f,  -0.00527557777f, 0.00799905974f,  0.0102987969f,  -0.00719112577f,
      -0.0167576335f,   0.00362826604f,  0.0242374931f,   0.00402032677f, -0.0320882276f,
      -0.0177551694f,   0.0394741222f,   0.0420061089f,   -0.0455367863f, -0.0927061811f,
      0.0495244227f,    0.315786928f,    0.452803224f};
  std::array<float, kHalfRateTaps> t{};
  // k = 22 writes the centre tap onto itself, so 23 values fill 45 taps.
  for (int k = 0; k < 23; ++k) t[k] = t[kHalfRateTaps - 1 - k] = kHalf[k];
  return t;
}();

constexpr std::array<std::array<float, 4>, 6> kWarpPolynomials = {{
    {10.5882f, -14.8824f, 5.29412f, 0.0f},
    {-7.3333f, 9.0f, -1.79167f, 0.125f},
    {0.0f, 0.0f, 1.0f, 0.0f},
    {0.0f, 0.5f, 0.5f, 0.0f},
    {-7.3333f, 9.5f, -2.416667f, 0.25f},
    {-7.3333f, 9.5f, -2.416667f, 0.25f},
}};

// Works on 14-bit magnitudes. For 1000, the magnitude 250 falls in segment 3, 283 >> 4 leaves step
// 1, and 0x31 ^ 0xFF gives 0xCE, which kMuLawDecode turns into 988.
uint8_t MuLawEncode(int16_t sample) {
  constexpr int kSegmentEnd[8] = {30, 94, 222, 478, 990, 2014, 4062, 8158};
  int magnitude = sample >> 2;
  int mask = 0xFF;
  if (magnitude < 0) {
    magnitude = -magnitude;
    mask = 0x7F;
  }
  // Both extremes of the input, 8191 and 8192 after the shift, land here and take the full-scale
  // code below.
  if (magnitude > 8159) magnitude = 8159;
  int segment = 0;
  while (segment < 8 && magnitude > kSegmentEnd[segment]) ++segment;
  if (segment == 8) return static_cast<uint8_t>(0x7F ^ mask);
  // The bias moves the segment ends to 63, 127, 255 and so on, so the shift leaves the leading one
  // at bit 4, where the mask drops it.
  magnitude += 33;
  const int code = (segment << 4) | ((magnitude >> (segment + 1)) & 0x0F);
  return static_cast<uint8_t>(code ^ mask);
}

}  // namespace mesvik
