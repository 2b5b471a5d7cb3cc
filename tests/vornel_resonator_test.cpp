// MODAL and INHARM STRING: tuning, what MORPH does to the ring, and the
// extremes of the string's damping and bridge.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "vornel_rig.h"

namespace talv::testing {
namespace {

constexpr int kString = 19;
constexpr int kModal = 20;

std::string Name(int model) { return model == kModal ? "MODAL" : "INHARM STRING"; }

// A struck note after the model has settled on its settings.
std::vector<float> Strike(int model, float note, std::vector<Setting> settings, double seconds) {
  VornelRig rig(model);
  for (const Setting& s : settings) rig.Set(s.name, s.value);
  rig.Main(Samples(0.5), note);
  rig.NoteOn();
  return rig.Main(Samples(seconds), note);
}

TEST(VornelResonators, InTuneWhereTheirPartialsAreHarmonic) {
  // HARMONICS 0.25: no stiffness in the modes, neither bridge nor dispersion
  // in the string.
  // Brightness and damping move the string's loop filter, which its delay
  // compensates.
  for (int model : {kModal, kString}) {
    for (float v : {0.2f, 0.8f}) {
      for (int note = 36; note <= 84; note += 6) {
        const std::vector<float> x =
            Strike(model, static_cast<float>(note), {{"HARMONICS", 0.25f}, {"TIMBRE", v}, {"MORPH", v}}, 0.5);
        const std::vector<float> ring(x.begin() + Samples(0.05), x.begin() + Samples(0.05) + 16384);
        const double expected = VornelHz(note);
        EXPECT_NEAR(Cents(PitchNear(ring, kRate, expected), expected), 0.0, 3.0)
            << Name(model) << " note " << note << " timbre and morph " << v;
      }
    }
  }
}

TEST(VornelResonators, InharmStringOnTheNoteAtEveryStretch) {
  // The dispersion all-pass delays the fundamental by less than its length,
  // and below 47 Hz the string's loop runs at a reduced rate: neither may
  // pull the note, from the bass up. HARMONICS 0.5 (the default) stretches
  // the partials, 1 stretches them most and jitters the loop, 0 bends them
  // with the bridge. The excitation is random: the median of three strikes.
  for (float harmonics : {0.5f, 1.0f, 0.0f}) {
    for (int note : {24, 30, 36, 42, 48, 60, 72, 84}) {
      const double expected = VornelHz(note);
      double cents[3];
      for (double& c : cents) {
        const std::vector<float> x = Strike(kString, static_cast<float>(note), {{"HARMONICS", harmonics}}, 1.0);
        const std::vector<float> ring(x.begin() + Samples(0.05), x.end());
        // Wider than a quarter tone, to tell how far off a string is.
        c = Cents(PeakHz(ring, kRate, expected / 1.12, expected * 1.12), expected);
      }
      std::sort(cents, cents + 3);
      EXPECT_NEAR(cents[1], 0.0, 3.0) << "harmonics " << harmonics << " note " << note;
    }
  }
}

TEST(VornelResonators, MorphLengthensTheRing) {
  for (int model : {kModal, kString}) {
    double previous = 0.0;
    for (float morph : {0.1f, 0.5f, 0.9f}) {
      const std::vector<float> x = Strike(model, 48.0f, {{"MORPH", morph}}, 6.0);
      const double ring = SecondsUntilBelow(x, kRate, PeakDb(x) - 40.0);
      EXPECT_GT(ring, 1.3 * previous) << Name(model) << " morph " << morph;
      previous = ring;
    }
  }
}

TEST(VornelResonators, StringExtremesStayInsideTheLine) {
  // Full damping reads the last compensation entry; a low, hard-struck string
  // with the whole bridge nonlinearity stretches its delay towards the end
  // of the line.
  for (float harmonics : {0.0f, 1.0f}) {
    for (float morph : {0.96f, 1.0f}) {
      for (float note : {0.0f, 20.0f, 120.0f}) {
        const std::vector<float> x =
            Strike(kString, note, {{"HARMONICS", harmonics}, {"MORPH", morph}, {"TIMBRE", 1.0f}}, 1.0);
        EXPECT_TRUE(AllFinite(x)) << harmonics << " " << morph << " " << note;
        EXPECT_LE(PeakDb(x), 0.01) << harmonics << " " << morph << " " << note;
      }
    }
  }
}

TEST(VornelResonators, FiniteAtEveryParameterCorner) {
  for (int model : {kModal, kString}) {
    for (float v : {0.0f, 0.5f, 1.0f}) {
      for (bool drone : {false, true}) {
        VornelRig rig(model, drone);
        rig.Set("HARMONICS", v).Set("TIMBRE", v).Set("MORPH", v);
        std::vector<float> x;
        for (float note : {0.0f, 60.0f, 127.0f}) {
          rig.NoteOn();
          rig.Render(9600, note, &x);
        }
        EXPECT_TRUE(AllFinite(x)) << Name(model) << " " << v << " " << drone;
        EXPECT_LE(PeakDb(x), 0.01) << Name(model) << " " << v << " " << drone;
        if (drone && v > 0.0f) {
          EXPECT_GT(PeakDb(x), -60.0) << Name(model) << " sounds without a trigger";
        }
      }
    }
  }
}

}  // namespace
}  // namespace talv::testing
