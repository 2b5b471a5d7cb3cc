#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/engine.h"
#include "support/engine_probe.h"
#include "support/signal.h"

namespace talv {
namespace {

using namespace testing;

constexpr double kRate = 48000.0;
enum Lane { kKick = 1, kSnare = 2, kHat = 4, kFm = 8 };
enum Param {
  kKickTune = 0, kKickPunch = 1, kKickDecay = 3, kSnappy = 6, kSnareDecay = 7,
  kFmTune = 8, kFmDecay = 10, kFmNoise = 11, kHatDecay = 12
};

struct Hit {
  std::vector<float> left, right;
};

Hit Strike(EngineProbe& probe, int lanes, double seconds) {
  Hit hit;
  probe.NoteOn(lanes, 1.0f);
  probe.Render(Samples(seconds), 60.0f, &hit.left, &hit.right);
  return hit;
}

// The fixed-point resonators can settle on a small constant offset once a
// hit has died away; a listener hears no DC, so levels are taken without it.
std::vector<float> WithoutDc(std::vector<float> x) {
  const float a = static_cast<float>(std::exp(-2.0 * std::numbers::pi * 5.0 / kRate));
  float previous_in = 0.0f, previous_out = 0.0f;
  for (float& v : x) {
    const float out = v - previous_in + a * previous_out;
    previous_in = v;
    previous_out = out;
    v = out;
  }
  return x;
}

TEST(HolmetEngine, KickSitsAt49HzAtTuneHalfAndPunchOnlyRaisesIt) {
  for (float punch : {0.0f, 0.6f}) {
    EngineProbe probe(CreateHolmetEngine());
    probe.params[kKickPunch] = punch;
    const Hit hit = Strike(probe, kKick, 0.6);
    const std::vector<float> tail(hit.left.begin() + Samples(0.05), hit.left.end());
    const double hz = PeakHz(tail, kRate, 25.0, 150.0);
    EXPECT_GT(hz, 48.5) << punch;
    EXPECT_LT(hz, punch == 0.0f ? 49.5 : 52.0) << punch;
  }
}

TEST(HolmetEngine, KickAndFmAreCentredSnareLeansLeftHatRight) {
  struct Case {
    int lane;
    double left_over_right;
  } cases[] = {{kKick, 1.0}, {kFm, 1.0}, {kSnare, 1.1 / 0.9}, {kHat, 0.8 / 1.2}};
  for (const Case& c : cases) {
    EngineProbe probe(CreateHolmetEngine());
    const Hit hit = Strike(probe, c.lane, 0.3);
    ASSERT_GT(Energy(hit.right), 1e-3) << c.lane;
    EXPECT_NEAR(std::sqrt(Energy(hit.left) / Energy(hit.right)), c.left_over_right, 1e-3) << c.lane;
  }
}

TEST(HolmetEngine, EveryDrumFallsBelowMinus60WithinItsDecay) {
  struct Case {
    int lane, decay_param;
    float decay;
    double min_seconds, max_seconds;
  } cases[] = {
      {kKick, kKickDecay, 0.0f, 0.05, 0.3},  {kKick, kKickDecay, 0.55f, 0.6, 3.0},
      {kKick, kKickDecay, 1.0f, 4.0, 15.0},  {kSnare, kSnareDecay, 0.0f, 0.08, 0.4},
      {kSnare, kSnareDecay, 1.0f, 0.2, 1.5}, {kHat, kHatDecay, 0.0f, 0.02, 0.2},
      {kHat, kHatDecay, 1.0f, 0.08, 1.5},    {kFm, kFmDecay, 0.0f, 0.03, 0.3},
      {kFm, kFmDecay, 1.0f, 1.0, 2.5},
  };
  for (const Case& c : cases) {
    EngineProbe probe(CreateHolmetEngine());
    probe.params[c.decay_param] = c.decay;
    const Hit hit = Strike(probe, c.lane, c.max_seconds + 1.0);
    const double seconds = SecondsUntilBelow(WithoutDc(hit.left), kRate, -60.0);
    EXPECT_GT(seconds, c.min_seconds) << "lane " << c.lane << " at decay " << c.decay;
    EXPECT_LT(seconds, c.max_seconds) << "lane " << c.lane << " at decay " << c.decay;
  }
}

// The FM drum bends its pitch by its own output, so its lower half-waves
// last longer and its wave stands below zero, the more so as the overdrive
// squares it (FM NOISE 0): an offset that follows its envelope. What a hit
// leaves below 10 Hz stays under 0.01 (it was 0.02 to 0.1), and under 0.02
// at the lowest tuning, whose tone reaches down to 26 Hz.
TEST(HolmetEngine, FmDrumHitLeavesNoOffsetBelowTheAudioBand) {
  struct Case {
    float tune, noise;
    double limit;
  } cases[] = {{0.35f, 0.0f, 0.01}, {0.35f, 0.5f, 0.01}, {1.0f, 0.0f, 0.01},
               {1.0f, 0.5f, 0.01},  {0.0f, 0.0f, 0.02},  {0.0f, 0.5f, 0.02}};
  for (const Case& c : cases) {
    EngineProbe probe(CreateHolmetEngine());
    probe.params[kFmTune] = c.tune;
    probe.params[kFmNoise] = c.noise;
    const Hit hit = Strike(probe, kFm, 1.0);
    EXPECT_LT(SubsonicSwing(hit.left, kRate), c.limit) << "FM DRUM TUNE " << c.tune << ", FM NOISE " << c.noise;
  }
}

TEST(HolmetEngine, NoteBitsPickTheLanes) {
  auto strike = [](int lanes) {
    EngineProbe probe(CreateHolmetEngine());
    return Strike(probe, lanes, 0.2).left;
  };
  const std::vector<float> kick = strike(kKick), hat = strike(kHat), both = strike(kKick | kHat);
  double error = 0.0;
  for (size_t i = 0; i < both.size(); ++i) error = std::fmax(error, std::fabs(both[i] - kick[i] - hat[i]));
  EXPECT_LT(error, 1e-6);
  EXPECT_GT(Energy(kick), 1.0);
  EXPECT_EQ(Energy(strike(0)), 0.0);
}

double DifferenceEnergy(const std::vector<float>& a, const std::vector<float>& b, size_t from) {
  double sum = 0.0;
  for (size_t i = from; i < a.size() && i < b.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  return sum;
}

// A second hit one slice after the first used to land inside the first
// one's trigger pulse and vanish; it must strike again. Two hits within one
// slice arrive together and stay one hit.
TEST(HolmetEngine, AHitWhileTheTriggerIsStillHighStrikesAgain) {
  for (int lane : {kKick, kSnare, kHat, kFm}) {
    EngineProbe once(CreateHolmetEngine()), twice(CreateHolmetEngine()), doubled(CreateHolmetEngine());
    for (EngineProbe* probe : {&once, &twice, &doubled}) {
      probe->params[kSnappy] = 0.0f;  // keeps the snare's random part small
      probe->NoteOn(lane, 1.0f);
    }
    doubled.NoteOn(lane, 1.0f);
    std::vector<float> single, repeated, together;
    once.Render(kSliceFrames, 60.0f, &single);
    twice.Render(kSliceFrames, 60.0f, &repeated);
    doubled.Render(kSliceFrames, 60.0f, &together);
    twice.NoteOn(lane, 1.0f);
    once.Render(Samples(0.1), 60.0f, &single);
    twice.Render(Samples(0.1), 60.0f, &repeated);
    doubled.Render(Samples(0.1), 60.0f, &together);
    const double level = Energy(single, kSliceFrames);
    EXPECT_LT(DifferenceEnergy(together, single, 0), 1e-3 * level) << lane;
    // Lost, it would change nothing but the snare's random part (about 1e-4
    // here); the kick, already ringing at full swing, changes least.
    EXPECT_GT(DifferenceEnergy(repeated, single, kSliceFrames), 3e-3 * level) << lane;
  }
}

}  // namespace
}  // namespace talv
