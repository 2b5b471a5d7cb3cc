/*
 * Plays the Orlun engine and its slope generator, and checks what comes out by measurement: pitch
 * in cents, sample positions of peaks and edges, levels in dB and lags between channels. Nearly
 * every case builds a new engine in its own probe, sets parameters, renders and measures, so no
 * ramp phase or held choice leaks from one case into the next. Order matters where ramps are
 * triggered: the settling slices come before the note, and the capture directly after it, so that
 * sample 0 of the capture is the start of the slope. The last test drives the generator directly,
 * without engine or probe.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/engine.h"
#include "dsp/gate_flags.h"
#include "orlun/slope_generator.h"
#include "support/engine_probe.h"
#include "support/signal.h"

namespace talv {
namespace {

using namespace testing;

constexpr double kRate = 48000.0;
// The parameter enumerators index probe.params and are also the keys for SetChoice. The Ramp and
// Output values below are choice positions, so their order must match the order of the engine's
// choices.
enum Param { kRamp, kOutputMode, kSlope, kShape, kSmoothness, kShift, kTune, kFine, kOutputs };
enum Ramp { kAd, kLooping, kAr };
enum Output { kGates, kAmplitude, kPhase, kFrequency };
constexpr float kGain = 0.16f;  // the adapter's output scale

struct Orlun {
  EngineProbe probe{CreateOrlunEngine()};

  Orlun(int ramp, int output) {
    probe.SetChoice(kRamp, ramp);
    probe.SetChoice(kOutputMode, output);
  }
  // The first block after Init glides from the generator's initial values;
  // a few silent slices at the test's settings put that behind.
  void Settle(float pitch) { probe.Capture(480, pitch); }
  // Channel c (1..4) alone on both outputs.
  std::vector<float> Channel(int c, size_t samples, float pitch) {
    // The choice stays set after the call, so a later capture on the same probe hears this channel
    // until another is chosen.
    probe.SetChoice(kOutputs, c - 1);
    return probe.Capture(samples, pitch);
  }
};

// The sample index at which x first reaches `level` (or x.size()).
size_t FirstAtLeast(const std::vector<float>& x, float level, size_t from = 0) {
  for (size_t i = from; i < x.size(); ++i) {
    if (x[i] >= level) return i;
  }
  // A level that is not reached gives the capture length. Callers capture well past the expected
  // time, such as 1.5 cycles for an edge due at 1, so a missing edge fails their tolerance.
  return x.size();
}

TEST(OrlunEngine, LoopingIsInTuneWithItsNoteTuneAndFine) {
  struct Case {
    // TUNE spans 24 semitones either way and FINE half a semitone, both centred on 0.5. So 0.75
    // adds 0.25 * 48 = 12 (57 to 69), and both at 0 give 57 - 24 - 0.5 = 32.5.
    float pitch, tune, fine;
    double note;
  } cases[] = {{45, 0.5f, 0.5f, 45}, {57, 0.5f, 0.5f, 57}, {69, 0.5f, 0.5f, 69}, {93, 0.5f, 0.5f, 93},
               {57, 0.75f, 0.5f, 69}, {57, 0.5f, 1.0f, 57.5}, {57, 0.0f, 0.0f, 32.5}};
  for (int output : {kGates, kPhase}) {
    for (const Case& c : cases) {
      Orlun orlun(kLooping, output);
      orlun.probe.params[kTune] = c.tune;
      orlun.probe.params[kFine] = c.fine;
      orlun.probe.params[kShift] = 1.0f;  // full level on the GATES slope
      const std::vector<float> x = orlun.Channel(1, Samples(1.0), c.pitch);
      EXPECT_NEAR(Cents(PitchNear(x, kRate, NoteHz(c.note)), NoteHz(c.note)), 0.0, 3.0)
          << "output " << output << " note " << c.note;
    }
  }
}

// At note 0 a cycle is 1/8.18 s. SLOPE sets the share of the rise.
TEST(OrlunEngine, AdRisesAndFallsOverItsCycle) {
  // About 5871 samples. So slow a cycle makes the 5 % tolerances below many samples wide: at slope
  // 0.25 the peak is due near sample 1468, give or take 73.
  const double cycle = kRate / NoteHz(0.0);
  for (float slope : {0.25f, 0.5f, 0.8f}) {
    std::vector<float> channels[4];
    // One output choice carries one channel, so each channel gets its own engine. Equal settings
    // and the same note timing let the four captures be compared sample by sample.
    for (int c = 0; c < 4; ++c) {
      Orlun orlun(kAd, kGates);
      orlun.probe.params[kSlope] = slope;
      orlun.Settle(0.0f);
      orlun.probe.NoteOn(60);
      channels[c] = orlun.Channel(c + 1, static_cast<size_t>(1.5 * cycle), 0.0f);
    }
    // Channel 2 carries the triangle. Channel 3 goes high when the rise ends and channel 4 when
    // the whole cycle ends, so their first high samples time the two stages independently of the
    // triangle.
    const std::vector<float>& triangle = channels[1];
    const size_t peak = std::max_element(triangle.begin(), triangle.end()) - triangle.begin();
    const size_t end = FirstAtLeast(channels[3], 8.0f * kGain);
    EXPECT_NEAR(peak, slope * cycle, 0.05 * slope * cycle) << slope;
    EXPECT_NEAR(FirstAtLeast(channels[2], 8.0f * kGain), slope * cycle, 0.05 * slope * cycle) << slope;
    EXPECT_NEAR(end, cycle, 0.05 * cycle) << slope;
    EXPECT_NEAR(triangle[peak], 8.0f * kGain, 0.01);
    EXPECT_LT(std::fabs(triangle[end + 24]), 1e-3f) << "the envelope holds at its end";
  }
}

TEST(OrlunEngine, ArRisesWhileHeldAndFallsAfterRelease) {
  const double cycle = kRate / NoteHz(0.0);
  for (float slope : {0.25f, 0.6f}) {
    Orlun orlun(kAr, kGates);
    orlun.probe.params[kSlope] = slope;
    orlun.probe.SetChoice(kOutputs, 1);
    orlun.Settle(0.0f);
    orlun.probe.NoteOn(60);
    // 1.2 cycles outlasts the longest rise tested, 0.6 of a cycle, so the capture ends in the
    // sustain. The release capture likewise outlasts the longest fall, 0.75 of a cycle.
    const std::vector<float> held = orlun.probe.Capture(static_cast<size_t>(1.2 * cycle), 0.0f);
    orlun.probe.NoteOff();
    const std::vector<float> released = orlun.probe.Capture(static_cast<size_t>(1.2 * cycle), 0.0f);
    const float top = 8.0f * kGain;
    EXPECT_NEAR(FirstAtLeast(held, 0.999f * top), slope * cycle, 0.05 * slope * cycle) << slope;
    EXPECT_NEAR(held.back(), top, 1e-3) << "sustains while held";
    // Counts the samples until the level has practically reached zero, which is the length of the
    // fall. The fall takes the share of the cycle that SLOPE leaves: 0.75 of it at slope 0.25.
    size_t zero = 0;
    while (zero < released.size() && released[zero] > 1e-4f) ++zero;
    EXPECT_NEAR(zero, (1.0 - slope) * cycle, 0.05 * (1.0 - slope) * cycle) << slope;
  }
}

TEST(OrlunEngine, ArReleasedDuringItsRiseContinuesWithoutAJump) {
  Orlun orlun(kAr, kPhase);
  orlun.probe.params[kSlope] = 0.8f;
  orlun.probe.SetChoice(kOutputs, 0);
  orlun.Settle(12.0f);
  orlun.probe.NoteOn(60);
  // At note 12 a cycle is about 2936 samples and the rise 0.8 of that, 2349, so 1200 samples end
  // roughly halfway up.
  std::vector<float> x = orlun.probe.Capture(1200, 12.0f);
  orlun.probe.NoteOff();
  orlun.probe.Render(4800, 12.0f, &x);
  float largest_step = 0.0f;
  for (size_t i = 1; i < x.size(); ++i) largest_step = std::max(largest_step, std::fabs(x[i] - x[i - 1]));
  EXPECT_GT(x[1199], 0.3f) << "released mid-rise";
  // A fall that started from the top or from zero instead of the current level would show as one
  // large step. The limit is far below the level of at least 0.3 at release.
  EXPECT_LT(largest_step, 0.01f);
}

TEST(OrlunEngine, ANoteWhileHeldRestartsTheSlope) {
  Orlun orlun(kAd, kPhase);
  orlun.probe.SetChoice(kOutputs, 0);
  orlun.probe.NoteOn(60);
  orlun.probe.Capture(Samples(0.1), 24.0f);  // a cycle is 31 ms: long over
  const std::vector<float> ended = orlun.probe.Capture(480, 24.0f);
  // No NoteOff comes before this, so the gate is still high and the restart has to come from the
  // new note itself. The 480 samples after it are about a third of a cycle.
  orlun.probe.NoteOn(60);
  const std::vector<float> again = orlun.probe.Capture(480, 24.0f);
  EXPECT_LT(PeakDb(ended), -80.0);
  EXPECT_GT(PeakDb(again), -6.0);
}

TEST(OrlunEngine, AmplitudeModeMovesOneSlopeAcrossTheChannels) {
  // SHIFT/LEVEL puts the slope at |5.1 (2 shift - 1)| among channels 1..4.
  struct Case {
    // The cases alternate between the two sides of 0.5, which checks that only the distance from
    // the centre counts. For channel 2, 2 shift - 1 is -2 / 5.1, which gives |-2| = 2.
    float shift;
    int loud;
  } cases[] = {{0.5f + 0.5f * 1.0f / 5.1f, 1}, {0.5f - 0.5f * 2.0f / 5.1f, 2}, {0.5f + 0.5f * 3.0f / 5.1f, 3},
               {0.5f - 0.5f * 4.0f / 5.1f, 4}};
  for (const Case& c : cases) {
    for (int c_out = 1; c_out <= 4; ++c_out) {
      Orlun orlun(kLooping, kAmplitude);
      orlun.probe.params[kShift] = c.shift;
      orlun.Settle(57.0f);
      const double db = RmsDb(orlun.Channel(c_out, 4800, 57.0f));
      if (c_out == c.loud) {
        EXPECT_GT(db, -12.0) << "slope at " << c.loud;
      } else {
        EXPECT_LT(db, -60.0) << "slope at " << c.loud << ", channel " << c_out;
      }
    }
  }
}

// The lag of b behind a in samples, by the best circular correlation.
double LagInCycles(const std::vector<float>& a, const std::vector<float>& b, double period) {
  const int p = static_cast<int>(std::lround(period));
  double best = -1e30;
  int best_lag = 0;
  for (int lag = 0; lag < p; ++lag) {
    double sum = 0.0;
    // The first two cycles are skipped to leave out the start. The bound checks only a's size, so
    // b must be at least as long as a.
    for (size_t i = 2 * p; i + lag < a.size(); ++i) sum += a[i] * b[i + lag];
    if (sum > best) {
      best = sum;
      best_lag = lag;
    }
  }
  return best_lag / period;
}

TEST(OrlunEngine, PhaseModeSpreadsTheChannelsByTheShift) {
  const float pitch = 33.0f;  // 55 Hz: 872.7 samples per cycle
  const double period = kRate / NoteHz(pitch);
  for (float shift : {0.3f, 0.9f}) {
    const double h = 2.0 * shift - 1.0;
    std::vector<float> channels[4];
    for (int c = 0; c < 4; ++c) {
      Orlun orlun(kLooping, kPhase);
      orlun.probe.params[kShift] = shift;
      orlun.Settle(pitch);
      channels[c] = orlun.Channel(c + 1, 8 * period, pitch);
    }
    for (int c = 1; c < 4; ++c) {
      // Channel c+1 runs at phase - c h / 4: it lags by c h / 4 cycles.
      double expected = c * h / 4.0;
      // Brings negative shifts into the 0 to 1 range that the measured lag has. SHIFT 0.3 gives h
      // = -0.4, so channel 2 is expected at -0.1, which becomes 0.9.
      expected -= std::floor(expected);
      double lag = LagInCycles(channels[0], channels[c], period);
      // The remainder compares around the circle: a lag of 0.999 against an expected 0 counts as
      // 0.001 off, not almost a full cycle.
      EXPECT_NEAR(std::remainder(lag - expected, 1.0), 0.0, 0.01) << "shift " << shift << " channel " << c + 1;
    }
  }
}

TEST(OrlunEngine, FrequencyModeTunesTheChannelsToTheRatioSet) {
  struct Case {
    float shift;
    double ratios[4];
  } cases[] = {{1.0f, {1, 2, 4, 8}}, {0.0f, {1, 0.5, 0.25, 0.125}}, {0.5f, {1, 1, 1, 1}},
               {0.9f, {1, 2, 3, 4}}};
  for (const Case& c : cases) {
    for (int channel = 1; channel <= 4; ++channel) {
      Orlun orlun(kLooping, kFrequency);
      orlun.probe.params[kShift] = c.shift;
      const std::vector<float> x = orlun.Channel(channel, Samples(1.0), 57.0f);
      const double hz = NoteHz(57.0) * c.ratios[channel - 1];
      EXPECT_NEAR(Cents(PitchNear(x, kRate, hz), hz), 0.0, 3.0) << "shift " << c.shift << " channel " << channel;
    }
  }
}

// Sets 19 and 20 of the audio table give channel 4 ratios 5 and 8; their
// boundary sits at SHIFT 20/21, and a set holds until the shift is 0.05 of a
// set past it.
TEST(OrlunEngine, FrequencySetsHoldAcrossTheirBoundary) {
  // Plays the shifts in order on one engine and measures only the last, so the result depends on
  // the side from which the boundary was approached.
  auto channel_4_ratio = [](std::initializer_list<float> shifts) {
    Orlun orlun(kLooping, kFrequency);
    orlun.probe.SetChoice(kOutputs, 3);
    std::vector<float> x;
    for (float shift : shifts) {
      orlun.probe.params[kShift] = shift;
      x = orlun.probe.Capture(Samples(0.5), 45.0f);
    }
    // Note 45 is 110 Hz, so ratios 5 and 8 lie at 550 and 880 Hz, both inside the search range.
    return PeakHz(x, kRate, 100.0, 2000.0) / NoteHz(45.0);
  };
  const float boundary = 20.0f / 21.0f;
  const float set = 1.0f / 21.0f;
  // From below, 0.02 of a set past the boundary is short of the 0.05 needed and 0.08 is beyond it.
  // The last two lines mirror this from above.
  EXPECT_NEAR(channel_4_ratio({0.9f, boundary + 0.02f * set}), 5.0, 0.01);
  EXPECT_NEAR(channel_4_ratio({0.9f, boundary + 0.08f * set}), 8.0, 0.01);
  EXPECT_NEAR(channel_4_ratio({1.0f, boundary - 0.02f * set}), 8.0, 0.01);
  EXPECT_NEAR(channel_4_ratio({1.0f, boundary - 0.08f * set}), 5.0, 0.01);
}

// Channel 3's pulse takes its width from SLOPE, channel 4's lasts 96
// samples at every pitch: played as audio each stands centred, so that a new
// note or a turn of SLOPE moves no offset, and keeps its full height.
TEST(OrlunEngine, LoopingGatesStandCentredAtEveryPitchAndSlope) {
  for (int channel : {3, 4}) {
    for (float slope : {0.2f, 0.5f, 0.9f}) {
      for (float pitch : {36.0f, 48.0f, 60.0f, 72.0f, 96.0f}) {
        Orlun orlun(kLooping, kGates);
        orlun.probe.params[kSlope] = slope;
        orlun.Settle(pitch);
        SCOPED_TRACE(::testing::Message() << "channel " << channel << " slope " << slope << " note " << pitch);
        const std::vector<float> x = orlun.Channel(channel, Samples(1.0), pitch);
        const auto [low, high] = std::minmax_element(x.begin(), x.end());
        // The low-pass leaves the offset. A pulse 1.28 high, up for 0.2 of its cycle and resting
        // at zero, would average 0.256, far over this limit.
        EXPECT_LT(std::fabs(LowPassed(x, kRate, 10.0).back()), 0.005);
        EXPECT_NEAR(*high - *low, 8.0f * kGain, 0.15f * kGain);
      }
    }
  }
}

TEST(OrlunEngine, OutputsMixTheChannelsAsChosen) {
  std::vector<float> c[4];
  // No engine here is settled first: all start from the same state, so the opening glide is
  // identical in every capture and cancels in the comparison.
  for (int k = 0; k < 4; ++k) c[k] = Orlun(kLooping, kPhase).Channel(k + 1, 960, 57.0f);
  Orlun pairs(kLooping, kPhase);
  std::vector<float> left, right;
  pairs.probe.SetChoice(kOutputs, 4);
  pairs.probe.Render(960, 57.0f, &left, &right);
  Orlun all(kLooping, kPhase);
  all.probe.SetChoice(kOutputs, 5);
  const std::vector<float> mono = all.probe.Capture(960, 57.0f);
  for (size_t i = 0; i < 960; ++i) {
    ASSERT_NEAR(left[i], 0.5f * (c[0][i] + c[2][i]), 1e-6f);
    ASSERT_NEAR(right[i], 0.5f * (c[1][i] + c[3][i]), 1e-6f);
    ASSERT_NEAR(mono[i], 0.25f * (c[0][i] + c[1][i] + c[2][i] + c[3][i]), 1e-6f);
  }
}

// The renderers are the module's own: a generator that no engine has set up
// plays, at the frequency it is given.
TEST(OrlunEngine, TheGeneratorPlaysWithoutAnEngineSettingItUp) {
  orlun::SlopeGenerator generator;
  generator.Init();
  dsp::GateFlags gates[8];
  std::fill(gates, gates + 8, dsp::kGateHigh);
  gates[0] = dsp::kGateHigh | dsp::kGateRising;
  std::vector<float> triangle;
  for (int block = 0; block < 600; ++block) {
    orlun::ChannelFrame out[8];
    generator.Render(orlun::RampMode::Looping, orlun::OutputMode::Gates, orlun::Range::Audio, gates, nullptr,
                     out, 8, 0.01f, 0.5f, 0.5f, 0.5f, 1.0f);
    // The rising flag belongs to the first sample of the first block only. Left set, it would
    // signal a new edge every 8 samples.
    gates[0] = dsp::kGateHigh;
    for (const orlun::ChannelFrame& f : out) triangle.push_back(f.channel[1]);
  }
  EXPECT_GT(RmsDb(triangle), 0.0);
  // 0.01 is in cycles per sample, so 480 Hz at 48 kHz. The 600 blocks of 8 samples hold 48 cycles
  // to measure.
  EXPECT_NEAR(Cents(PitchByZeroCrossings(triangle, kRate), 0.01 * kRate), 0.0, 3.0);
}

}  // namespace
}  // namespace talv
