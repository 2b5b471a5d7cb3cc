#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "dsp/random.h"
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

// A frame's transforms are spread over many calls: its passes run in pieces
// of any size and must give exactly the transform run whole. N = 32 ends
// its butterflies in the other buffer than N = 8 and N = 4096 do.
TEST(RealFft, PassesInPiecesGiveTheWholeTransform) {
  for (int log2 : {3, 5, 12}) {
    for (int piece : {1, 3, 100, 1000}) {
      SCOPED_TRACE(testing::Message() << "N = " << (1 << log2) << ", pieces of " << piece);
      const int n = 1 << log2;
      const std::vector<float> x = Noise(n, 3);
      RealFft whole, split;
      std::vector<float> work(x), s(n), y(n);
      whole.Forward(work.data(), s.data(), log2);
      std::vector<float> s_copy(s);
      whole.Inverse(s_copy.data(), y.data(), log2);

      std::vector<float> work2(x), s2(n), y2(n);
      for (int pass = 0; pass < RealFft::Passes(log2); ++pass)
        for (int at = 0, items = RealFft::ForwardPassItems(pass, log2); at < items; at += piece)
          split.ForwardPass(pass, work2.data(), s2.data(), log2, at, std::min(items, at + piece));
      ASSERT_EQ(s2, s);
      for (int pass = 0; pass < RealFft::Passes(log2); ++pass)
        for (int at = 0, items = RealFft::InversePassItems(pass, log2); at < items; at += piece)
          split.InversePass(pass, s2.data(), y2.data(), log2, at, std::min(items, at + piece));
      ASSERT_EQ(y2, y);
    }
  }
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

// Settings that reach every branch of the transform: random and steady
// texture updates (one of them at position 1, where both updates hit the
// last texture), quantised and flattened magnitudes, pitch down and up,
// phase noise, a warp, and a freeze.
mesvik::TextureParameters SpectralSetting(int i) {
  mesvik::TextureParameters p;
  const float refresh[] = {0.2f, 0.6f, 0.95f, 0.3f};
  const float texture[] = {0.9f, 0.3f, 0.5f, 0.7f};
  const float pitch[] = {-5.0f, 7.0f, 0.0f, 12.0f};
  const float noise[] = {0.7f, 0.0f, 1.0f, 0.2f};
  p.position = i == 2 ? 1.0f : 0.3f * static_cast<float>(i);
  p.pitch = pitch[i];
  p.freeze = i == 3;
  p.spectral_refresh = refresh[i];
  p.spectral_texture = texture[i];
  p.spectral_phase_noise = noise[i];
  p.spectral_size_curve = 0.35f + 0.1f * static_cast<float>(i);
  return p;
}

struct TransformRun {
  std::vector<float> spectra;     // every frame's output
  std::vector<uint32_t> foreign;  // what the other draws got
};

// Runs frames of the transform on a thread of its own, each frame either
// whole (piece 0) or in stages of pieces of `piece` items. Between the
// pieces come other draws from the thread's generator, as a voice rendering
// on the same thread draws between blocks; the whole frames have them after
// each frame instead. The first word drawn tells where the generator began.
TransformRun TransformFrames(int piece) {
  TransformRun run;
  std::thread([&] {
    std::vector<float> memory(5 * 2032);
    mesvik::SpectralTransform t;
    t.Init(memory.data(), 4096, 5);
    run.foreign.push_back(dsp::Random::NextWord());
    for (int frame = 0; frame < 8; ++frame) {
      const mesvik::TextureParameters p = SpectralSetting(frame % 4);
      std::vector<float> in = Noise(4096, 40 + frame), out(4096);
      for (float& v : in) v *= 1e6f;
      // Bins on the axes and the diagonals, and empty ones, signed zeros
      // among them, across the analysis's groups of four.
      const float pairs[][2] = {{0.0f, 0.0f},  {-0.0f, 0.0f}, {0.0f, -0.0f},  {-0.0f, -0.0f},
                                {3.0f, 0.0f},  {-3.0f, -0.0f}, {0.0f, -5.0f}, {-0.0f, 5.0f},
                                {2.0f, 2.0f},  {-2.0f, 2.0f},  {2.0f, -2.0f}, {-2.0f, -2.0f}};
      for (int i = 0; i < 12; ++i) {
        in[101 + i] = pairs[i][0] * 1e4f;
        in[2048 + 101 + i] = pairs[i][1] * 1e4f;
      }
      int draws = 0;
      if (piece == 0) {
        t.Process(p, in.data(), out.data());
      } else {
        t.Begin(p, in.data(), out.data());
        for (int stage = 0; stage < mesvik::SpectralTransform::kStages; ++stage)
          for (int at = 0, items = t.StageItems(stage); at < items; at += piece) {
            if (draws < 5 && (at > 0 || stage > 0)) {
              run.foreign.push_back(dsp::Random::NextWord());
              ++draws;
            }
            t.RunStage(stage, at, std::min(items, at + piece));
          }
      }
      for (; draws < 5; ++draws) run.foreign.push_back(dsp::Random::NextWord());
      run.spectra.insert(run.spectra.end(), out.begin(), out.end());
    }
  }).join();
  return run;
}

// Processed in pieces, with other draws from the thread's generator in
// between, a frame sounds as it does processed whole. Either way a frame
// takes one word per bin for each random step (texture gates, phase noise)
// and the other draws go on after them, as if the frame had run whole when
// it began: the voices that share the thread keep their sound.
TEST(SpectralTransform, StagesInPiecesGiveTheWholeFrame) {
  const TransformRun whole = TransformFrames(0);
  EXPECT_GT(talv::testing::Energy(whole.spectra), 0.0);
  constexpr int kBins = 2032;
  const int words[4] = {2 * kBins, 0, kBins, kBins};  // both, neither, noise, noise (frozen)
  std::vector<uint32_t> expected = {whole.foreign[0]};
  uint32_t state = whole.foreign[0];
  for (int frame = 0; frame < 8; ++frame) {
    for (int i = 0; i < words[frame % 4]; ++i) state = dsp::LcgStep(state);
    for (int i = 0; i < 5; ++i) expected.push_back(state = dsp::LcgStep(state));
  }
  EXPECT_EQ(whole.foreign, expected);
  for (int piece : {1, 37, 500}) {
    const TransformRun split = TransformFrames(piece);
    EXPECT_EQ(split.spectra, whole.spectra) << "pieces of " << piece;
    EXPECT_EQ(split.foreign, whole.foreign) << "pieces of " << piece;
  }
}

// The phase vocoder spreads each frame over the blocks of the next hop, the
// two channels taking turns with the shared frame buffers. However the input
// is cut into blocks (the rack's 32 frames, single frames, blocks that do
// not divide the hop, sizes that change), every frame must be complete before
// its output is read: the output is the same.
std::vector<float> VocoderOutput(int channels, const std::vector<int>& blocks) {
  const int regions = channels == 1 ? 1 : 2;
  const size_t bytes = channels == 1 ? mesvik::TextureProcessor::kLargeBufferSize
                                     : mesvik::TextureProcessor::kSmallBufferSize;
  std::vector<std::vector<uint8_t>> memory(2, std::vector<uint8_t>(bytes));
  void* region[2] = {memory[0].data(), regions == 2 ? memory[1].data() : nullptr};
  const size_t size[2] = {bytes, regions == 2 ? bytes : 0};
  auto vocoder = std::make_unique<mesvik::PhaseVocoder>();
  vocoder->Init(region, size, mesvik::kSpectralWindow.data(), 4096, channels);
  mesvik::TextureParameters p = SpectralSetting(0);
  p.position = 0.5f;

  constexpr int kFrames = 16 * 1024;
  const std::vector<float> noise = Noise(2 * kFrames, 77);
  std::vector<dsp::FloatFrame> in(kFrames), out(kFrames);
  for (int i = 0; i < kFrames; ++i)
    in[i] = {0.3f * std::sin(0.05f * static_cast<float>(i)) + 0.1f * noise[2 * i],
             0.2f * noise[2 * i + 1]};
  std::vector<float> result;
  // On a thread of its own, so that every run draws the same random words.
  std::thread([&] {
    for (int at = 0, b = 0; at < kFrames; ++b) {
      const int count = std::min(blocks[b % blocks.size()], kFrames - at);
      vocoder->Buffer();
      vocoder->Process(p, &in[at], &out[at], count);
      at += count;
    }
  }).join();
  for (const dsp::FloatFrame& f : out) {
    result.push_back(f.l);
    if (channels == 2) result.push_back(f.r);
  }
  return result;
}

TEST(PhaseVocoder, OutputDoesNotDependOnTheBlockSize) {
  for (int channels : {2, 1}) {
    SCOPED_TRACE(channels == 1 ? "mono" : "stereo");
    const std::vector<float> rack = VocoderOutput(channels, {32});
    // Not silence: the comparison below would prove nothing.
    EXPECT_GT(talv::testing::RmsDb(rack, rack.size() / 2), -40.0);
    // The last: a block larger than any before comes in the middle of a frame.
    std::vector<int> jump(362, 8);
    jump.push_back(200);
    for (const std::vector<int>& blocks :
         std::vector<std::vector<int>>{{16}, {1}, {7}, {100}, {100, 3, 32, 57, 1, 64}, jump})
      EXPECT_EQ(VocoderOutput(channels, blocks), rack) << "blocks of " << blocks[0] << " first";
  }
}

}  // namespace
