#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mesvik/texture_processor.h"
#include "mesvik/tables.h"
#include "support/signal.h"

namespace {

using mesvik::RealFft;
constexpr double kTwoPi = 6.283185307179586;

std::vector<float> Noise(int n, uint32_t seed) {
  return talv::testing::WhiteNoise(static_cast<size_t>(n), 1.0f, seed);
}

// Against a direct transform, in the layout the spectral transform reads:
// cosine parts at 0 .. N/2, sine parts ascending above them.
TEST(RealFft, ForwardMatchesTheDirectTransformInItsLayout) {
  RealFft fft;
  for (int log2 : {3, 4, 7, 12}) {
    const int n = 1 << log2;
    const std::vector<float> x = Noise(n, static_cast<uint32_t>(log2));
    std::vector<float> work(x), s(n);
    fft.Forward(work.data(), s.data(), log2);
    double worst = 0.0;
    for (int k = 0; k <= n / 2; k += (n > 64 ? 37 : 1)) {
      double c = 0.0, d = 0.0;
      for (int i = 0; i < n; ++i) {
        c += x[i] * std::cos(kTwoPi * k * i / n);
        d += x[i] * std::sin(kTwoPi * k * i / n);
      }
      worst = std::max(worst, std::fabs(c - s[k]));
      if (k > 0 && k < n / 2) worst = std::max(worst, std::fabs(d - s[n / 2 + k]));
    }
    EXPECT_LT(worst, 1e-5 * n) << "N = " << n;
  }
}

TEST(RealFft, InverseOfForwardGivesNTimesTheFrame) {
  RealFft fft;
  for (int log2 : {3, 5, 12}) {
    const int n = 1 << log2;
    const std::vector<float> x = Noise(n, 9);
    std::vector<float> work(x), s(n), y(n);
    fft.Forward(work.data(), s.data(), log2);
    fft.Inverse(s.data(), y.data(), log2);
    for (int i = 0; i < n; ++i) ASSERT_NEAR(y[i], n * x[i], 1e-4 * n) << "N = " << n << " at " << i;
  }
  // A unit impulse: every cosine part 1, every sine part 0.
  std::vector<float> impulse(4096, 0.0f), s(4096);
  impulse[0] = 1.0f;
  fft.Forward(impulse.data(), s.data(), 12);
  for (int k = 0; k <= 2048; ++k) ASSERT_NEAR(s[k], 1.0f, 1e-5f) << k;
  for (int k = 2049; k < 4096; ++k) ASSERT_NEAR(s[k], 0.0f, 1e-5f) << k;
}

// Overlap-add at a quarter frame keeps unity gain only if the window is
// symmetric and power-complementary at half a frame.
TEST(SpectralWindow, IsSymmetricAndPowerComplementary) {
  const auto& w = mesvik::kSpectralWindow;
  EXPECT_EQ(w[0], 0.0f);
  EXPECT_FLOAT_EQ(w[2048], 1.0f);
  EXPECT_NEAR(w[1024], 0.70710677f, 1e-6f);
  for (int i = 1; i < 2048; ++i) ASSERT_EQ(w[i], w[4096 - i]) << i;
  for (int i = 0; i <= 2048; ++i)
    ASSERT_NEAR(w[i] * w[i] + w[(i + 2048) % 4096] * w[(i + 2048) % 4096], 1.0f, 3e-7f) << i;
  // Near the ends it rises as (i / 1024)^1.25, and it stays within a few
  // thousandths of the rows the design pins.
  EXPECT_NEAR(w[16], 0.0055, 0.0003);
  EXPECT_NEAR(w[256], 0.164, 0.005);
  EXPECT_NEAR(w[512], 0.360, 0.006);
  EXPECT_NEAR(w[1536], 0.933, 0.003);
}

TEST(Tables, ArcSineAndMuLawAtTheirPinnedEntries) {
  const auto& a = mesvik::kArcSineTable;
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(a[1], 20);
  EXPECT_EQ(a[2], 40);
  EXPECT_EQ(a[3], 61);
  EXPECT_EQ(a[256], 5461);
  EXPECT_EQ(a[511], 15731);
  EXPECT_EQ(a[512], 16383);
  EXPECT_EQ(mesvik::kMuLawDecode[127], 0);
  EXPECT_EQ(mesvik::MuLawEncode(32767), 128);
  EXPECT_EQ(mesvik::MuLawEncode(-32768), 0);
  // A round trip stays within the segment's step.
  for (int x = -32000; x <= 32000; x += 250) {
    const int back = mesvik::kMuLawDecode[mesvik::MuLawEncode(static_cast<int16_t>(x))];
    ASSERT_LE(std::abs(back - x), std::abs(x) / 16 + 8) << x;
  }
}

// Without analysis (freeze from the first frame) the textures are still
// empty: silence, with every output bin defined.
TEST(SpectralTransform, FrozenFromTheStartIsSilent) {
  std::vector<float> memory(7 * 2032, 123.0f);
  mesvik::SpectralTransform t;
  t.Init(memory.data(), 4096, 7);
  EXPECT_EQ(t.textures(), 6);
  mesvik::TextureParameters p;
  p.freeze = true;
  p.spectral_refresh = 1.0f;
  p.spectral_phase_noise = 1.0f;
  p.pitch = 12.0f;
  std::vector<float> in = Noise(4096, 4), out(4096, 5.0f);
  t.Process(p, in.data(), out.data());
  for (float v : out) ASSERT_EQ(v, 0.0f);
}

// DC, Nyquist and the top 16 bins stay empty whatever the input.
TEST(SpectralTransform, EdgesOfTheSpectrumStayEmpty) {
  std::vector<float> memory(3 * 2032);
  mesvik::SpectralTransform t;
  t.Init(memory.data(), 4096, 3);
  mesvik::TextureParameters p;
  p.spectral_refresh = 1.0f;
  p.spectral_texture = 0.9f;
  p.spectral_size_curve = 1.0f;
  p.pitch = -7.0f;
  for (int frame = 0; frame < 4; ++frame) {
    std::vector<float> in = Noise(4096, 20 + frame), out(4096);
    for (float& v : in) v *= 1e6f;
    t.Process(p, in.data(), out.data());
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[2048], 0.0f);
    for (int k = 2032; k < 2048; ++k) ASSERT_EQ(out[k] + out[2048 + k], 0.0f) << k;
    EXPECT_TRUE(talv::testing::AllFinite(out));
  }
}

}  // namespace
