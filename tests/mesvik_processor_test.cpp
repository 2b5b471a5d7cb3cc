#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/semitones.h"
#include "mesvik_rig.h"
#include "support/signal.h"

namespace talv::testing {
namespace {

using mesvik::PlaybackMode;
constexpr int kRate = TextureRig::kRate;
constexpr double kTwoPi = 6.283185307179586;

std::vector<float> Slice(const std::vector<float>& x, size_t from, size_t to) {
  return {x.begin() + static_cast<long>(from), x.begin() + static_cast<long>(std::min(to, x.size()))};
}

// Samples where |x| rises above `level` after at least `quiet` samples below it.
std::vector<int> Onsets(const std::vector<float>& x, float level, int quiet) {
  std::vector<int> at;
  int below = quiet;
  for (int i = 0; i < static_cast<int>(x.size()); ++i) {
    if (std::fabs(x[i]) > level) {
      if (below >= quiet) at.push_back(i);
      below = 0;
    } else {
      ++below;
    }
  }
  return at;
}

// The last sample above `level` before the first quiet stretch after `from`.
int GrainEnd(const std::vector<float>& x, int from, float level, int quiet = 2000) {
  int last = from;
  for (int i = from; i < static_cast<int>(x.size()) && i - last < quiet; ++i)
    if (std::fabs(x[i]) > level) last = i;
  return last;
}

double Correlation(const std::vector<float>& x, size_t a, size_t b, size_t n) {
  double xy = 0.0, xx = 0.0, yy = 0.0;
  for (size_t i = 0; i < n; ++i) {
    xy += x[a + i] * x[b + i];
    xx += x[a + i] * x[a + i];
    yy += x[b + i] * x[b + i];
  }
  return xy / std::sqrt(xx * yy + 1e-30);
}

dsp::FloatFrame Noise(int n, float level) {
  uint32_t s = static_cast<uint32_t>(n) * 2654435761u + 12345u;
  s ^= s >> 15;
  s *= 2246822519u;
  s ^= s >> 13;
  const float x = level * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
  return {x, x};
}

float GrainOverlap(float density) {
  return density >= 0.53f ? 2.12f * density - 1.1236f
                          : density > 0.47f ? 0.0f : 0.9964f - 2.12f * density;
}

// Below DENSITY 0.5 grains come at the regular interval size / (overlap^3 n):
// with 1024-sample grains (SIZE 0) and DENSITY 0.42 about every 26,900
// samples, each one alone.
TEST(Granular, SparseDensityPlacesGrainsAtTheRegularInterval) {
  TextureRig rig;
  rig.p.density = 0.42f;
  rig.p.size = 0.0f;
  const auto [l, r] = rig.Tone(6 * kRate, 500.0, 0.5f);
  const float overlap = GrainOverlap(0.42f);
  const double interval = 1024.0 / (overlap * overlap * overlap * 32.0);
  const std::vector<int> onsets = Onsets(l, 0.002f, 2000);
  ASSERT_GE(onsets.size(), 5u);
  // Where a grain crosses the threshold depends on the phase it starts at.
  for (size_t k = 1; k < onsets.size(); ++k)
    EXPECT_NEAR(onsets[k] - onsets[k - 1], interval, 25.0) << "grain " << k;
  const double mean = static_cast<double>(onsets.back() - onsets.front()) / (onsets.size() - 1);
  EXPECT_NEAR(mean, interval, 8.0);
  // Each grain lasts its 1024 samples.
  EXPECT_LT(Energy(l, onsets[1] + 1030, onsets[2] - 10), 1e-9);
  EXPECT_NEAR(PitchNear(Slice(l, onsets[1], onsets[1] + 1000), kRate, 500.0), 500.0, 6.0);
}

// At and above 0.5 grains start at random while fewer than overlap^3 n play,
// so about that many overlap on average.
TEST(Granular, DenseDensityKeepsTheOverlapTheDensityGives) {
  for (float density : {0.6f, 0.8f, 1.0f}) {
    TextureRig rig;
    rig.p.density = density;
    rig.p.size = 0.3f;
    rig.Tone(kRate, 300.0, 0.5f);
    double sum = 0.0;
    int blocks = 0;
    for (int b = 0; b < 2000; ++b, ++blocks) {
      rig.Tone(TextureRig::kBlock, 300.0, 0.5f);
      sum += rig.processor->active_grains();
    }
    const float overlap = GrainOverlap(density);
    const double expected = std::min(32.0, overlap * overlap * overlap * 32.0);
    EXPECT_NEAR(sum / blocks, expected, 0.25 * expected + 0.5) << "density " << density;
  }
}

// SIZE 1 reads the grain-size table at its last entry, and every window
// shape at or above 0.5 reads the raised cosine at its last entry: grains of
// 16384 samples whose window ends at silence.
TEST(Granular, LongestGrainsLastTheirFullSize) {
  for (float texture : {0.4f, 0.5f, 0.74f}) {
    TextureRig rig;
    rig.p.density = 0.42f;
    rig.p.size = 1.0f;
    rig.p.texture = texture;
    // Past the first block, which still fades from the dry input.
    const auto [l, r] = rig.Tone(2 * kRate, 500.0, 0.5f);
    const std::vector<int> onsets = Onsets(Slice(l, TextureRig::kBlock, l.size()), 1e-3f, 2000);
    ASSERT_FALSE(onsets.empty()) << texture;
    const int start = TextureRig::kBlock + onsets[0];
    EXPECT_NEAR(GrainEnd(l, start, 1e-3f) - start, 16384, 700) << "texture " << texture;
  }
}

// Pitch changes, duration does not: a 0.4 s burst comes out an octave up or
// a fifth down and as long as at its own pitch (about 0.4 s and a window).
TEST(Stretch, ChangesPitchWithoutChangingDuration) {
  int unshifted = 0;
  struct Case {
    float pitch;
    float size;
  };
  for (const Case c : {Case{0.0f, 0.5f}, Case{12.0f, 0.5f}, Case{-7.0f, 0.5f}, Case{12.0f, 0.9f}}) {
    SCOPED_TRACE(::testing::Message() << "pitch " << c.pitch << " size " << c.size);
    TextureRig rig(PlaybackMode::kStretch);
    rig.p.pitch = c.pitch;
    rig.p.size = c.size;
    rig.Silence(kRate);
    const int burst = 4 * kRate / 10;
    const auto [l, r] = rig.Run(2 * kRate, [&](int n) {
      const float x = n < burst ? 0.5f * static_cast<float>(std::sin(kTwoPi * 400.0 * n / kRate)) : 0.0f;
      return dsp::FloatFrame{x, x};
    });
    const double hz = 400.0 * std::pow(2.0, c.pitch / 12.0);
    const std::vector<int> onsets = Onsets(l, 0.01f, 4000);
    ASSERT_FALSE(onsets.empty());
    const int duration = GrainEnd(l, onsets[0], 0.01f, 4000) - onsets[0];
    if (c.pitch == 0.0f) unshifted = duration;
    EXPECT_NEAR(duration, unshifted, 0.1 * unshifted);
    EXPECT_GT(duration, burst);
    EXPECT_LT(duration, burst + 2 * 4096);
    const std::vector<float> middle = Slice(l, onsets[0] + burst / 4, onsets[0] + 3 * burst / 4);
    EXPECT_LT(std::fabs(Cents(PitchNear(middle, kRate, hz), hz)), 10.0);
  }
}

// Both windows start out done, so the first block already schedules one.
TEST(Stretch, PlaysFromTheFirstBlocks) {
  TextureRig rig(PlaybackMode::kStretch);
  const auto [l, r] = rig.Tone(kRate / 4, 400.0, 0.5f);
  EXPECT_GT(RmsDb(l, kRate / 8), -20.0);
}

// Frozen at SIZE 1 the loop spans the whole usable recording less 64
// samples: 32632 at 32 kHz in 16-bit stereo.
TEST(LoopDelay, FrozenAtFullSizeRepeatsEveryLoopLength) {
  TextureRig rig(PlaybackMode::kLoopDelay);
  rig.p.size = 1.0f;
  rig.p.density = 0.0f;  // no diffusion
  rig.Run(2 * kRate, [](int n) { return Noise(n, 0.5f); });
  rig.p.freeze = true;
  const auto [l, r] = rig.Silence(3 * kRate);
  constexpr size_t kLoop = 32632;
  const size_t from = 2000, span = 20000;
  EXPECT_GT(Correlation(l, from, from + kLoop, span), 0.99);
  EXPECT_GT(Correlation(l, from, from + 2 * kLoop, span), 0.99);
  for (size_t off : {kLoop - 40, kLoop - 1, kLoop + 1, kLoop + 40})
    EXPECT_LT(std::fabs(Correlation(l, from, from + off, span)), 0.5) << off;
}

// A 1 kHz tone comes back after the 5120-sample latency at about 0.85 of its
// level (wet only, no reverb, the transform neutral).
TEST(Spectral, ReturnsAToneAfterTheLatencyAtItsLevel) {
  for (int channels : {2, 1}) {
    SCOPED_TRACE(channels == 1 ? "mono" : "stereo");
    TextureRig rig(PlaybackMode::kSpectral);
    rig.channels = channels;
    const auto [l, r] = rig.Tone(kRate, 1000.0, 0.25f);
    // Nothing before the first frame reaches the ring; until the latency has
    // passed only the spectral smear of that frame's edge.
    EXPECT_EQ(Energy(l, 0, 2048), 0.0);
    const double level = AmplitudeAt(l, kRate, kRate / 2, kRate / 2, 1000.0);
    EXPECT_LT(RmsDb(l, 0, 5120 - 64), Db(level) - 25.0);
    EXPECT_GT(RmsDb(l, 5120 + 1024, 5120 + 2048), Db(level) - 10.0);
    EXPECT_NEAR(level / 0.25, 0.85, 0.05);
    EXPECT_LT(AmplitudeAt(l, kRate, kRate / 2, kRate / 2, 3000.0), 0.01 * level);
    if (channels == 1) {
      EXPECT_EQ(l, r);
    }
  }
}

// PITCH +12 gathers the bins up an octave; with SIZE 1 the warp reads at the
// top of the bins, which must hold silence and not stale data.
TEST(Spectral, PitchMovesTheToneAndTheTopStaysClean) {
  TextureRig rig(PlaybackMode::kSpectral);
  rig.p.pitch = 12.0f;
  rig.p.size = 1.0f;
  const auto [l, r] = rig.Tone(kRate, 1000.0, 0.25f);
  EXPECT_TRUE(rig.processor->StateIsFinite());
  const std::vector<float> tail = Slice(l, kRate / 2, kRate);
  const double peak = PeakHz(tail, kRate, 100.0, 15000.0);
  rig.p.size = 0.5f;
  const auto [l2, r2] = rig.Tone(kRate, 1000.0, 0.25f);
  EXPECT_NEAR(PeakHz(Slice(l2, kRate / 2, kRate), kRate, 100.0, 15000.0), 2000.0, 20.0);
  EXPECT_GT(peak, 100.0);
  EXPECT_LT(AmplitudeAt(l2, kRate, kRate / 2, kRate / 2, 15900.0), 1e-4);
}

// FREEZE stops the recording: the frozen sound keeps playing while a new
// input is not heard, until the freeze is released.
TEST(Freeze, HoldsTheRecordingInEveryMode) {
  for (PlaybackMode mode : {PlaybackMode::kGranular, PlaybackMode::kStretch,
                            PlaybackMode::kLoopDelay, PlaybackMode::kSpectral}) {
    SCOPED_TRACE(static_cast<int>(mode));
    TextureRig rig(mode);
    rig.p.density = mode == PlaybackMode::kGranular ? 0.8f : 0.5f;
    rig.p.size = mode == PlaybackMode::kLoopDelay ? 0.8f : 0.5f;
    rig.Tone(kRate, 440.0, 0.4f);
    rig.p.freeze = true;
    const auto [l, r] = rig.Tone(2 * kRate, 660.0, 0.4f);
    const double held = AmplitudeAt(l, kRate, kRate, kRate, 440.0);
    const double leaked = AmplitudeAt(l, kRate, kRate, kRate, 660.0);
    EXPECT_GT(held, 0.02);
    EXPECT_LT(leaked, 0.05 * held);
    // A frozen spectrum keeps its partials where they were.
    if (mode == PlaybackMode::kSpectral) {
      EXPECT_NEAR(PeakHz(Slice(l, kRate, 2 * kRate), kRate, 100.0, 2000.0), 440.0, 0.5);
    }
    rig.p.freeze = false;
    const auto [l2, r2] = rig.Tone(2 * kRate, 660.0, 0.4f);
    EXPECT_GT(AmplitudeAt(l2, kRate, kRate, kRate, 660.0), 0.02);
  }
}

// Switching among the recorded modes keeps the recording; a change of
// channel count or fidelity starts from silence.
TEST(Processor, SoftSwitchesKeepTheRecordingAndResetsClearIt) {
  TextureRig rig(PlaybackMode::kLoopDelay);
  rig.p.density = 0.0f;
  rig.p.position = 0.5f;
  rig.Tone(kRate, 440.0, 0.4f);
  rig.p.freeze = true;
  rig.mode = PlaybackMode::kGranular;
  const auto [l, r] = rig.Silence(kRate / 2);
  EXPECT_GT(RmsDb(l, kRate / 4), -30.0);
  rig.mode = PlaybackMode::kLoopDelay;
  rig.low_fidelity = true;
  rig.channels = 1;
  const auto [l2, r2] = rig.Silence(kRate / 2);
  EXPECT_EQ(Energy(l2), 0.0);
}

// BLEND 0 gives the input at 0.7071 through the soft saturator, no wet.
TEST(Processor, DryOnlyAtBlendZero) {
  TextureRig rig;
  rig.p.dry_wet = 0.0f;
  rig.Tone(kRate / 2, 440.0, 0.5f);
  const auto [l, r] = rig.Tone(kRate / 2, 440.0, 0.5f);
  const double y = 0.5 * 0.70710677 / 2.0;
  const double expected = 2.0 * y * (27.0 + y * y) / (27.0 + 9.0 * y * y) / 2.0;
  EXPECT_NEAR(AmplitudeAt(l, kRate, 0, kRate / 2, 440.0), expected, 0.01);
}

// FEEDBACK 1 with loud noise: the loop saturates instead of growing, and
// once the input stops and the feedback is released it falls silent.
TEST(Processor, FullFeedbackStaysBounded) {
  for (int m = 0; m < 4; ++m) {
    SCOPED_TRACE(m);
    TextureRig rig(static_cast<PlaybackMode>(m));
    rig.p.feedback = 1.0f;
    rig.p.reverb = 1.0f;
    rig.p.density = 0.9f;
    const auto [l, r] = rig.Run(4 * kRate, [](int n) { return Noise(n, 1.0f); });
    const auto [l2, r2] = rig.Silence(2 * kRate);
    EXPECT_TRUE(rig.processor->StateIsFinite());
    EXPECT_LT(RmsDb(l, 3 * kRate) , -1.0);
    EXPECT_LT(RmsDb(l2, kRate) , -1.0);
    rig.p.feedback = 0.0f;
    rig.p.reverb = 0.0f;
    const auto [l3, r3] = rig.Silence(8 * kRate);
    EXPECT_LT(RmsDb(l3, 7 * kRate), -60.0);
  }
}

// Sample-to-sample differences, the first one from silence before x.
std::vector<float> Steps(const std::vector<float>& x) {
  std::vector<float> d(x.size());
  for (size_t i = 0; i < x.size(); ++i) d[i] = x[i] - (i > 0 ? x[i - 1] : 0.0f);
  return d;
}

// The processor taking over a tone that is already playing, at any phase:
// as it starts, after a reset (channel count) and after a mode change, each
// from silence. Fully wet, nothing of the dry input may come through: for
// its first 10 ms SPECTRAL stays silent and the other players carry no step
// larger than the tone's own.
TEST(Processor, TakesOverAPlayingToneWithoutAClick) {
  enum class Start { kInit, kReset, kModeChange };
  constexpr int kTenMs = kRate / 100;
  constexpr double kHz = 440.0;
  constexpr float kLevel = 0.5f;
  for (Start start : {Start::kInit, Start::kReset, Start::kModeChange})
    for (int m = 0; m < 4; ++m)
      for (double phase : {0.1, 0.25, 0.4, 0.7}) {
        const auto mode = static_cast<PlaybackMode>(m);
        if (start == Start::kModeChange && mode == PlaybackMode::kGranular) continue;
        SCOPED_TRACE(::testing::Message() << "start " << static_cast<int>(start) << " mode " << m
                                          << " phase " << phase);
        int n = 0;
        std::vector<float> tone;
        const auto source = [&](int) {
          const float x = kLevel * static_cast<float>(std::sin(kTwoPi * (kHz * n++ / kRate + phase)));
          tone.push_back(x);
          return dsp::FloatFrame{x, x};
        };
        // DENSITY 0.5 plays no grains: a silent start for the switches.
        TextureRig rig(start == Start::kInit ? mode : PlaybackMode::kGranular);
        if (start != Start::kInit) {
          const auto [l, r] = rig.Run(kRate / 4, source);
          ASSERT_EQ(Energy(l) + Energy(r), 0.0);
          rig.mode = mode;
          rig.channels = start == Start::kReset ? 1 : 2;
        }
        rig.p.density = 0.9f;  // dense grains
        tone.clear();
        const auto [l, r] = rig.Run(kTenMs, source);
        if (mode == PlaybackMode::kSpectral) {
          EXPECT_LT(PeakDb(l), -60.0);
          EXPECT_LT(PeakDb(r), -60.0);
        } else {
          // The tone's own steps, leaving out its first sample's from silence.
          const double own = PeakDb(Steps(tone), 1);
          EXPECT_LE(PeakDb(Steps(l)), own);
          EXPECT_LE(PeakDb(Steps(r)), own);
        }
      }
}

// Every mode and quality with every parameter at 0, 0.5 and 1, fed a
// full-scale square, DC and silence: the state stays finite.
TEST(Processor, HostileInputAndExtremeSettingsStayFinite) {
  const std::function<dsp::FloatFrame(int)> inputs[] = {
      [](int n) { return (n / 40) % 2 ? dsp::FloatFrame{1.0f, 1.0f} : dsp::FloatFrame{-1.0f, -1.0f}; },
      [](int) { return dsp::FloatFrame{1.0f, -1.0f}; },
      [](int) { return dsp::FloatFrame{0.0f, 0.0f}; }};
  for (int m = 0; m < 4; ++m)
    for (int q = 0; q < 4; ++q)
      for (float v : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(::testing::Message() << "mode " << m << " quality " << q << " all at " << v);
        TextureRig rig(static_cast<PlaybackMode>(m));
        rig.channels = q % 2 ? 1 : 2;
        rig.low_fidelity = q > 1;
        mesvik::TextureParameters& p = rig.p;
        p.position = p.size = p.density = p.texture = p.dry_wet = p.stereo_spread = p.feedback =
            p.reverb = v;
        p.pitch = 48.0f * v - 24.0f;
        for (const auto& input : inputs) {
          p.freeze = false;
          rig.Run(kRate / 4, input);
          p.freeze = v > 0.0f;
          const auto [l, r] = rig.Run(kRate / 8, input);
          ASSERT_TRUE(rig.processor->StateIsFinite());
          ASSERT_TRUE(AllFinite(l) && AllFinite(r));
        }
      }
}

}  // namespace
}  // namespace talv::testing
