#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/engine.h"
#include "dsp/random.h"
#include "support/engine_probe.h"
#include "support/signal.h"

namespace talv {
namespace {

using namespace testing;

constexpr double kRate = 48000.0;
enum Param {
  kAlgorithm, kTimbre, kCarrier, kCarrierLevel, kModulatorLevel, kModSource, kModRatio, kModDetune, kTune,
  kFreqShifter
};
enum Source { kOscSine, kOscSaw, kOscSquare, kNoise, kVoice1 };
constexpr int kRatioOne = 2;
constexpr int kRatioTwo = 4;

// The carrier sounds an octave below the note: 440 * 2^((note - 81) / 12).
double CarrierHz(double note) { return NoteHz(note - 12.0); }

struct Fendra {
  EngineProbe probe{CreateFendraEngine()};

  Fendra(float algorithm, float timbre) {
    probe.params[kAlgorithm] = algorithm;
    probe.params[kTimbre] = timbre;
  }
  // Renders with an external sine of `hz` at `level` as the other voice.
  std::vector<float> WithInput(double hz, float level, size_t samples, float pitch) {
    probe.SetChoice(kModSource, kVoice1);
    probe.FeedSine(hz, level);
    return probe.Capture(samples, pitch);
  }
};

std::vector<float> Tail(const std::vector<float>& x, size_t skip) { return {x.begin() + skip, x.end()}; }

TEST(FendraEngine, CrossfadeAtTimbre0IsTheCarrierSineAnOctaveBelow) {
  for (float pitch : {45.0f, 60.0f, 69.0f, 93.0f}) {
    Fendra fendra(0.0f, 0.0f);
    const std::vector<float> x = Tail(fendra.probe.Capture(Samples(1.2), pitch), Samples(0.2));
    const double hz = CarrierHz(pitch);
    EXPECT_NEAR(Cents(PeakHz(x, kRate, 20.0, 20000.0), hz), 0.0, 3.0) << pitch;
    EXPECT_NEAR(AmplitudeAt(x, kRate, 0, x.size(), hz), 0.354, 0.01) << pitch;
  }
}

TEST(FendraEngine, EveryCarrierShapeKeepsItsPitchAndTuneMovesIt) {
  for (int shape = 0; shape < 3; ++shape) {
    Fendra fendra(0.0f, 0.0f);
    fendra.probe.SetChoice(kCarrier, shape);
    fendra.probe.params[kTune] = 0.75f;  // +12 semitones
    const std::vector<float> x = Tail(fendra.probe.Capture(Samples(1.2), 57.0f), Samples(0.2));
    const double hz = CarrierHz(69.0);
    EXPECT_NEAR(Cents(PitchNear(x, kRate, hz), hz), 0.0, 3.0) << shape;
    EXPECT_GT(AmplitudeAt(x, kRate, 0, x.size(), hz), 0.1) << shape;
  }
}

TEST(FendraEngine, CrossfadeAtTimbre1IsTheModulatorAtItsRatio) {
  struct Case {
    int ratio_index;
    double ratio;
  } cases[] = {{kRatioOne, 1.0}, {0, 0.25}, {4, 2.0}, {9, 7.0}};
  for (const Case& c : cases) {
    Fendra fendra(0.0f, 1.0f);
    fendra.probe.SetChoice(kModRatio, c.ratio_index);
    const std::vector<float> x = Tail(fendra.probe.Capture(Samples(1.2), 45.0f), Samples(0.2));
    const double hz = NoteHz(45.0) * c.ratio;
    EXPECT_NEAR(Cents(PeakHz(x, kRate, 10.0, 20000.0), hz), 0.0, 3.0) << c.ratio;
  }
}

// The shift the frequency shifter gives at ALGORITHM x (no offset).
double ShiftHz(double x) {
  const double d = std::fabs(x - 0.5);
  const double f = 2.0 * d <= 0.4 ? 500.0 * d * d * d : 4.0 * std::exp2((360.0 * d - 72.0) / 12.0);
  return x >= 0.5 ? f : -f;
}

TEST(FendraEngine, FrequencyShifterMovesASineByItsShift) {
  const double input = 1000.0;
  struct Case {
    float algorithm, timbre;
  } cases[] = {{1.0f, 1.0f}, {0.85f, 1.0f}, {0.7f, 1.0f}, {0.0f, 1.0f}, {0.85f, 0.0f}, {0.2f, 0.0f}};
  for (const Case& c : cases) {
    Fendra fendra(c.algorithm, c.timbre);
    fendra.probe.SetChoice(kFreqShifter, 1);
    fendra.probe.params[kCarrierLevel] = 0.0f;    // no feedback
    fendra.probe.params[kModulatorLevel] = 1.0f;  // the shifted signal alone
    const std::vector<float> x = Tail(fendra.WithInput(input, 0.5f, Samples(4.2), 60.0f), Samples(0.2));
    // TIMBRE 1 keeps the upper sideband, 0 the lower.
    const double expected = std::fabs(input + (c.timbre > 0.5f ? 1.0 : -1.0) * ShiftHz(c.algorithm));
    EXPECT_NEAR(PeakHz(x, kRate, 10.0, 20000.0), expected, 1.0) << c.algorithm << " " << c.timbre;
    const double image = std::fabs(input - (c.timbre > 0.5f ? 1.0 : -1.0) * ShiftHz(c.algorithm));
    if (std::fabs(image - expected) > 20.0) {
      EXPECT_LT(AmplitudeAt(x, kRate, 0, x.size(), image), 0.05 * AmplitudeAt(x, kRate, 0, x.size(), expected))
          << "the other sideband, " << c.algorithm;
    }
  }
}

// Energy of x between lo and hi Hz.
double BandEnergy(const std::vector<float>& x, double lo, double hi) {
  const std::vector<double> spectrum = Spectrum(x);
  const double bin = kRate / (2.0 * static_cast<double>(spectrum.size()));
  double sum = 0.0;
  for (size_t k = static_cast<size_t>(lo / bin); k <= static_cast<size_t>(hi / bin) && k < spectrum.size(); ++k)
    sum += spectrum[k] * spectrum[k];
  return sum;
}

TEST(FendraEngine, VocoderFollowsTheModulatorsSpectralEnvelope) {
  // A pulse-train carrier with every harmonic of 55 Hz, shaped by a sine
  // modulator in a low band or a high band.
  const double low = 400.0, high = 3000.0;
  double low_band[2], high_band[2];
  for (int k = 0; k < 2; ++k) {
    Fendra fendra(0.8f, 0.5f);
    fendra.probe.SetChoice(kCarrier, 1);  // TRIANGLE: the vocoder's pulse train
    const std::vector<float> x = Tail(fendra.WithInput(k == 0 ? low : high, 0.5f, Samples(1.5), 57.0f), Samples(0.5));
    EXPECT_GT(RmsDb(x), -40.0) << k;
    low_band[k] = BandEnergy(x, low / 1.26, low * 1.26);
    high_band[k] = BandEnergy(x, high / 1.26, high * 1.26);
  }
  EXPECT_GT(Db(low_band[0] / high_band[0]) / 2.0, 20.0) << "low modulator: the low band sounds";
  EXPECT_GT(Db(high_band[1] / low_band[1]) / 2.0, 20.0) << "high modulator: the high band sounds";
}

// A modulator at a whole ratio to the sine carrier locks to it, and the
// diode ring then leaves an offset set by how the two stand in phase. The
// voice's coupling holds a steady offset out, so a new note must leave it
// where it was: each move would reach the listener as a thump.
TEST(FendraEngine, ALockedModulatorKeepsItsOffsetFromNoteToNote) {
  struct Case {
    int source, ratio;
  } cases[] = {{kOscSine, kRatioOne}, {kOscSine, kRatioTwo}, {kOscSquare, kRatioTwo}};
  for (const Case& c : cases) {
    Fendra fendra(0.25f, 0.5f);
    fendra.probe.SetChoice(kModSource, c.source);
    fendra.probe.SetChoice(kModRatio, c.ratio);
    fendra.probe.Capture(Samples(0.2), 60.0f);
    double low = 1.0, high = -1.0;
    for (float pitch : {48.0f, 60.0f, 72.0f, 55.0f, 84.0f, 50.0f}) {
      // Settled below 10 Hz by the end of the note.
      const double offset = LowPassed(fendra.probe.Capture(Samples(0.5), pitch), kRate, 10.0).back();
      low = std::min(low, offset);
      high = std::max(high, offset);
    }
    EXPECT_LT(high - low, 0.01) << "source " << c.source << " ratio " << c.ratio;
  }
}

// Another voice an even multiple of the carrier puts the ring's difference
// tone at 0 Hz, an offset set by how the two happen to line up, which a
// voice's envelope would switch on and off as a thump: it stays out, while
// the ring sounds.
TEST(FendraEngine, ADifferenceToneAtZeroHertzStaysOut) {
  for (const double multiple : {2.0, 4.0}) {
    for (const double delay : {0.0, 0.3, 0.7}) {
      Fendra fendra(0.25f, 0.5f);
      fendra.probe.SetChoice(kModSource, kVoice1);
      fendra.probe.FeedSine(multiple * CarrierHz(48.0), 0.5f);
      fendra.probe.Capture(Samples(0.05 * delay), 48.0f);  // another phase between the two
      const std::vector<float> x = fendra.probe.Capture(Samples(1.0), 48.0f);
      const std::vector<double> low = LowPassed(x, kRate, 10.0);
      const std::string what = "multiple " + std::to_string(multiple) + " delay " + std::to_string(delay);
      EXPECT_LT(std::fabs(low.back()), 0.01) << what;
      EXPECT_GT(RmsDb(x, Samples(0.5)), -20.0) << what;
    }
  }
}

// The low cut tilts the flat tops that a ring or a fold makes. Tilted
// before the 16-bit frames, a top at full scale would clip there, a hard edge
// on every peak; after them it has room. Low notes at every ratio, where the
// tilt is steepest, never stand flat at full scale.
TEST(FendraEngine, TheLowCutClipsNoPeaks) {
  for (int ratio = 0; ratio < 10; ++ratio) {
    Fendra fendra(0.25f, 0.5f);
    fendra.probe.SetChoice(kModRatio, ratio);
    for (float pitch : {24.0f, 36.0f, 48.0f}) {
      const std::vector<float> x = fendra.probe.Capture(Samples(1.0), pitch);
      size_t flat = 0;
      for (size_t i = 1; i < x.size(); ++i) flat += std::fabs(x[i]) >= 32767.0f / 32768.0f && x[i] == x[i - 1];
      EXPECT_LT(static_cast<double>(flat) / static_cast<double>(x.size()), 0.001)
          << "ratio " << ratio << " pitch " << pitch;
    }
  }
}

TEST(FendraEngine, NoiseSourceIsItsOwnSequence) {
  auto render = [] {
    Fendra fendra(0.0f, 1.0f);
    fendra.probe.SetChoice(kModSource, kNoise);
    return fendra.probe.Capture(4800, 60.0f);
  };
  const std::vector<float> first = render();
  for (int i = 0; i < 1000; ++i) dsp::Random::NextWord();
  const std::vector<float> second = render();
  EXPECT_EQ(first, second);
  EXPECT_GT(RmsDb(first), -30.0);
}

// At the top of the range the modulator's increment exceeds a whole cycle;
// its phase must still wrap into 0..1 or the saw runs off into a constant.
TEST(FendraEngine, ModulatorAboveOneCyclePerSampleKeepsSounding) {
  Fendra fendra(0.7f, 0.5f);  // the dry modulator
  fendra.probe.SetChoice(kModSource, kOscSaw);
  fendra.probe.SetChoice(kModRatio, 9);
  fendra.probe.params[kTune] = 1.0f;
  fendra.probe.Capture(Samples(2.0), 100.0f);
  const std::vector<float> later = fendra.probe.Capture(4800, 100.0f);
  ASSERT_TRUE(AllFinite(later));
  double change = 0.0;
  for (size_t i = 1; i < later.size(); ++i) change += std::fabs(later[i] - later[i - 1]);
  EXPECT_GT(change / later.size(), 0.05);
}

// A parameter held still takes a shorter road through the algorithms than
// one that glides; both must sound alike, in every algorithm.
TEST(FendraEngine, EveryAlgorithmSoundsAlikeHeldOrGlidingByAHair) {
  for (int algorithm = 0; algorithm < 6; ++algorithm) {
    const float position = (algorithm + 0.5f) / 8.0f;
    Fendra held(position, 0.4f), gliding(position, 0.4f);
    std::vector<float> a, b;
    for (int slice = 0; slice < 400; ++slice) {
      gliding.probe.params[kTimbre] = slice % 2 ? std::nextafter(0.4f, 1.0f) : 0.4f;
      held.probe.Render(kSliceFrames, 57.0f, &a);
      gliding.probe.Render(kSliceFrames, 57.0f, &b);
    }
    ASSERT_GT(PeakDb(a), -20.0) << algorithm;
    double worst = 0.0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::fmax(worst, std::fabs(a[i] - b[i]));
    EXPECT_LT(worst, 1e-3) << algorithm;
  }
}

}  // namespace
}  // namespace talv
