#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/engine.h"
#include "support/engine_probe.h"
#include "support/signal.h"

namespace talv {
namespace {

using testing::AllFinite;
using testing::Cents;
using testing::EngineProbe;
using testing::NoteHz;
using testing::PitchNear;
using testing::RmsDb;
using testing::Samples;

enum Param : int {
  kResonator, kContour, kBow, kBlow, kStrike, kBowTimbre, kFlow, kBlowTimbre, kMallet,
  kStrikeTimbre, kGeometry, kBrightness, kDamping, kPosition, kSpace, kTune, kParamCount
};
enum Model : int { kModal, kString, kStrings, kOminous };

constexpr double kRate = kSampleRate;

struct Durnig : EngineProbe {
  Durnig() : EngineProbe(CreateDurnigEngine()) {}
  // A note held for `held` seconds within `seconds` of the left output.
  std::vector<float> Play(int note, double seconds, double held) {
    NoteOn(note);
    std::vector<float> out = Capture(Samples(held), static_cast<float>(note));
    NoteOff();
    Render(Samples(seconds - held), static_cast<float>(note), &out);
    return out;
  }
};

std::vector<float> Slice(const std::vector<float>& x, double from, double to) {
  return {x.begin() + static_cast<long>(Samples(from)), x.begin() + static_cast<long>(Samples(to))};
}

// The settings in which the object sounds in tune: harmonic geometry (and
// for OMINOUS, modulators at the carrier's own pitch).
void InTune(Durnig& d, int model) {
  d.SetChoice(kResonator, model);
  d.params[kGeometry] = model == kStrings ? 0.0f : 0.25f;
  d.params[kSpace] = 0.0f;
  d.params[kDamping] = 0.7f;
  if (model == kOminous) {
    d.params[kFlow] = d.params[kMallet] = 30.0f / 128.0f;
    d.params[kBow] = 0.5f;
  }
}

TEST(DurnigEngine, Note57SoundsAt220Hz) {
  for (int model : {kModal, kString}) {
    Durnig d;
    d.SetChoice(kResonator, model);
    d.params[kGeometry] = 0.25f;
    d.params[kSpace] = 0.0f;  // the reverb's moving taps would smear the tail
    const auto out = d.Play(57, 1.0, 1.0);
    EXPECT_NEAR(Cents(PitchNear(Slice(out, 0.0, 0.5), kRate, 220.0), 220.0), 0.0, 3.0) << model;
  }
}

TEST(DurnigEngine, PitchedModelsStayInTuneOverFourOctaves) {
  for (int model : {kModal, kString, kStrings, kOminous}) {
    for (int note = 36; note <= 84; note += 4) {
      Durnig d;
      InTune(d, model);
      const auto out = d.Play(note, 0.6, 0.6);
      const double hz = PitchNear(Slice(out, 0.1, 0.6), kRate, NoteHz(note));
      EXPECT_NEAR(Cents(hz, NoteHz(note)), 0.0, 3.0) << "model " << model << " note " << note;
    }
  }
}

// Each exciter alone, the other two at 0, sets the object ringing at the
// note while the gate is held.
TEST(DurnigEngine, BowBlowAndStrikeEachSoundTheObjectAlone) {
  for (int model : {kModal, kString, kStrings}) {
    for (int exciter : {kBow, kBlow, kStrike}) {
      Durnig d;
      d.SetChoice(kResonator, model);
      d.params[kGeometry] = 0.25f;
      d.params[kSpace] = 0.0f;
      d.params[kBow] = d.params[kBlow] = d.params[kStrike] = 0.0f;
      d.params[exciter] = 0.7f;
      const auto out = Slice(d.Play(57, 1.0, 1.0), 0.0, 1.0);
      EXPECT_GT(RmsDb(out), -40.0) << model << " " << exciter;
      EXPECT_NEAR(Cents(PitchNear(out, kRate, 220.0), 220.0), 0.0, 20.0) << model << " " << exciter;
    }
    Durnig quiet;
    quiet.SetChoice(kResonator, model);
    quiet.params[kBow] = quiet.params[kBlow] = quiet.params[kStrike] = 0.0f;
    EXPECT_LT(RmsDb(quiet.Play(57, 1.0, 1.0)), -90.0) << model;
  }
}

TEST(DurnigEngine, SpaceTailDecaysAndFreezeHoldsIt) {
  Durnig d;
  d.params[kSpace] = 0.8f;
  d.params[kContour] = 0.0f;  // a short strike, so the tail is the reverb's
  const auto out = d.Play(57, 8.0, 0.1);
  ASSERT_TRUE(AllFinite(out));
  const double early = RmsDb(out, Samples(0.5), Samples(1.0));
  const double late = RmsDb(out, Samples(7.5), Samples(8.0));
  EXPECT_GT(early, -60.0);
  EXPECT_LT(late, early - 40.0);

  Durnig frozen;
  frozen.params[kSpace] = 0.8f;
  frozen.params[kContour] = 0.0f;
  auto held = frozen.Play(57, 0.5, 0.1);
  frozen.params[kSpace] = 1.0f;
  frozen.Render(Samples(4.0), 57.0f, &held);
  ASSERT_TRUE(AllFinite(held));
  EXPECT_GT(RmsDb(held, Samples(4.0), Samples(4.5)), RmsDb(held, Samples(0.5), Samples(1.0)) - 6.0);
}

TEST(DurnigEngine, OminousSoundsAndLeavingItRestoresTheChosenResonator) {
  // STRINGS shows itself by the octave below the note (every chord has one).
  const auto octave_below = [](const std::vector<float>& x) {
    return testing::AmplitudeAt(x, kRate, 0, x.size(), 110.0);
  };
  Durnig modal;
  modal.params[kSpace] = 0.0f;
  const double modal_octave = octave_below(modal.Play(57, 0.5, 0.5));

  Durnig d;
  d.params[kSpace] = 0.0f;
  d.SetChoice(kResonator, kOminous);
  const auto ominous = d.Play(57, 1.0, 1.0);
  EXPECT_GT(RmsDb(ominous, Samples(0.2)), -40.0);
  d.params[kResonator] = 0.6f;  // rounds to STRINGS
  const auto strings = d.Play(57, 0.5, 0.5);
  EXPECT_GT(octave_below(strings), 10.0 * modal_octave);
  EXPECT_GT(RmsDb(strings), -40.0);
}

// MALLET 1 stays on the last strike model: a held note carries no DC.
TEST(DurnigEngine, FullMalletKeepsStrikingWithoutDc) {
  Durnig d;
  d.params[kMallet] = 1.0f;
  d.params[kStrike] = 1.0f;
  d.params[kSpace] = 0.0f;  // the dry excitation reaches the output
  const auto out = d.Play(57, 1.0, 1.0);
  double mean = 0.0;
  for (float x : out) mean += x;
  mean /= static_cast<double>(out.size());
  EXPECT_GT(RmsDb(out), -40.0);
  EXPECT_LT(std::fabs(mean), 0.01);
}

TEST(DurnigEngine, ZeroVelocityStillOpensTheGate) {
  Durnig d;
  d.NoteOn(57, 0.0f);
  const auto out = d.Capture(Samples(0.5), 57.0f);
  EXPECT_GT(RmsDb(out), -60.0);
}

}  // namespace
}  // namespace talv
