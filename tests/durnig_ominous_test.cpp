#include <gtest/gtest.h>

#include <vector>

#include "core/engine.h"
#include "support/engine_probe.h"
#include "support/signal.h"

namespace talv {
namespace {

using testing::EngineProbe;
using testing::PeakDb;
using testing::RmsDb;
using testing::Samples;
using testing::SecondsUntilBelow;
using testing::SubsonicSwing;

enum Param : int { kResonator, kContour, kBow, kMallet = 8, kSpace = 14 };
constexpr int kOminous = 3;
constexpr float kNote = 60.0f;
constexpr float kFactorySpace = 0.35f;
constexpr double kRate = kSampleRate;

// Voice 4 on OMINOUS with both outputs kept; the right one carries the dry
// oscillators at low SPACE.
struct Ominous : EngineProbe {
  std::vector<float> left, right;

  explicit Ominous(float space, float contour = 1.0f) : EngineProbe(CreateDurnigEngine()) {
    SetChoice(kResonator, kOminous);
    params[kSpace] = space;
    params[kContour] = contour;
  }
  void Run(double seconds) { Render(Samples(seconds), kNote, &left, &right); }
  void Note(double held, float velocity) {
    NoteOn(static_cast<int>(kNote), velocity);
    Run(held);
    NoteOff();
  }
  size_t Now() const { return left.size(); }
};

TEST(DurnigOminous, NoNoteIsSilenceOnBothOutputs) {
  for (float space : {0.0f, kFactorySpace, 0.7f}) {
    Ominous o(space);
    o.Run(1.0);
    EXPECT_LT(PeakDb(o.left), -100.0) << "SPACE " << space;
    EXPECT_LT(PeakDb(o.right), -100.0) << "SPACE " << space;
  }
}

// Whatever the contour and accent, a released note leaves silence behind
// once its release (and at the factory SPACE, the reverb) has let go of it.
TEST(DurnigOminous, ReleasedNoteFallsSilent) {
  struct Case {
    const char* what;
    float contour, velocity, space;
    double silent_after;  // seconds after note-off
  };
  const Case cases[] = {
      {"factory note, no space", 1.0f, 0.8f, 0.0f, 2.5},
      {"full accent", 1.0f, 1.0f, 0.0f, 2.5},
      {"short contour", 0.1f, 0.8f, 0.0f, 2.5},
      {"half sustain, long release, full accent", 0.5f, 1.0f, 0.0f, 3.5},
      {"factory space", 1.0f, 0.8f, kFactorySpace, 3.5},
  };
  for (const Case& c : cases) {
    Ominous o(c.space, c.contour);
    o.Run(0.2);
    const size_t on = o.Now();
    o.Note(1.0, c.velocity);
    const size_t off = o.Now();
    o.Run(c.silent_after + 0.5);
    EXPECT_GT(RmsDb(o.left, on, on + Samples(0.1)), -30.0) << c.what;
    const size_t later = off + Samples(c.silent_after);
    EXPECT_LT(PeakDb(o.left, later), -70.0) << c.what;
    EXPECT_LT(PeakDb(o.right, later), -70.0) << c.what;
  }
}

// Without SPACE the note ends with its release: still sounding just after
// note-off, gone soon after, on the filtered (left) and dry (right) outputs.
TEST(DurnigOminous, ReleaseFadesBothOutputsWithoutCuttingThem) {
  Ominous o(0.0f);
  o.Note(1.0, 0.8f);
  const size_t off = o.Now();
  o.Run(1.0);
  for (const std::vector<float>* out : {&o.left, &o.right}) {
    const char* side = out == &o.left ? "left" : "right";
    const double held = RmsDb(*out, off - Samples(0.2), off);
    EXPECT_GT(RmsDb(*out, off, off + Samples(0.003)), held - 6.0) << side;
    const double fall = SecondsUntilBelow(*out, kRate, held - 60.0, off);
    EXPECT_GT(fall, 0.01) << side;
    EXPECT_LT(fall, 0.3) << side;
  }
}

// The oscillators run on between notes, so each of a row of repeated notes
// sounds as one long held note does at the same moment, and the gaps
// between them are silent. (Without SPACE, so that the reverb does not
// blur the gaps.)
TEST(DurnigOminous, RepeatedNotesSoundAsOneHeldNoteWithSilenceBetween) {
  Ominous held(0.0f), repeated(0.0f);
  held.Run(0.5);
  repeated.Run(0.5);
  held.Note(2.4, 0.8f);
  for (int n = 0; n < 3; ++n) {
    const size_t on = repeated.Now();
    repeated.Note(0.5, 0.8f);
    const size_t off = repeated.Now();
    repeated.Run(0.3);
    const size_t from = on + Samples(0.1);
    EXPECT_NEAR(RmsDb(repeated.left, from, off), RmsDb(held.left, from, off), 0.5) << "note " << n;
    EXPECT_NEAR(RmsDb(repeated.right, from, off), RmsDb(held.right, from, off), 0.5) << "note " << n;
    EXPECT_LT(PeakDb(repeated.left, off + Samples(0.2), repeated.Now()), -70.0) << "gap " << n;
    EXPECT_LT(PeakDb(repeated.right, off + Samples(0.2), repeated.Now()), -70.0) << "gap " << n;
  }
  // The held note does not fade while it is held (it sways a little).
  EXPECT_GT(RmsDb(held.left, Samples(1.5), Samples(2.9)),
            RmsDb(held.left, Samples(0.6), Samples(1.5)) - 1.0);
}

// The accent still lifts a hard-played note above a soft one where the
// contour leaves room for it (sustain at half level).
TEST(DurnigOminous, VelocityAccentsThePlayedNote) {
  double sustain[2];
  const float velocities[2] = {0.3f, 1.0f};
  for (int v = 0; v < 2; ++v) {
    Ominous o(0.0f, 0.5f);
    o.Note(2.0, velocities[v]);
    sustain[v] = RmsDb(o.left, Samples(1.5), Samples(2.0));
  }
  EXPECT_GT(sustain[1], sustain[0] + 4.0);
}

// A pair whose sideband lands on 0 Hz (the modulator an octave below the
// carrier, MALLET 0) or near it as a slow beat (a little over an octave
// above, the factory MALLET) hands its level no offset to switch: a note
// and its release swing the dry output less than 0.015 below 10 Hz (an
// offset the level switched swung it 0.03 to 0.04). BOW at its middle puts
// the oscillator on the note.
TEST(DurnigOminous, SidebandsNearZeroLeaveNoOffsetForTheLevelToSwitch) {
  for (float mallet : {0.0f, 0.5f}) {
    for (int note : {48, 60, 72}) {
      Ominous o(0.0f);
      o.params[kBow] = 0.5f;
      o.params[kMallet] = mallet;
      o.Run(0.5);
      o.NoteOn(note, 0.8f);
      o.Render(Samples(1.0), static_cast<float>(note), &o.left, &o.right);
      o.NoteOff();
      o.Render(Samples(1.0), static_cast<float>(note), &o.left, &o.right);
      EXPECT_LT(SubsonicSwing(o.right, kRate), 0.015) << "MALLET " << mallet << " note " << note;
    }
  }
}

}  // namespace
}  // namespace talv
