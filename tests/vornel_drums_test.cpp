// ANALOG KICK, SNARE and HAT: hits that die away in the time DECAY sets,
// the free-running drone, the snare's balance, and every control's extremes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vornel_rig.h"

namespace talv::testing {
namespace {

// The names are looked up as kNames[model - kKick], so the three model numbers must stay
// consecutive and in the order of the names.
constexpr int kKick = 21, kSnare = 22, kHat = 23;
const char* const kNames[] = {"ANALOG KICK", "ANALOG SNARE", "ANALOG HAT"};

// The first 4800 samples are rendered and dropped so that the settings are in place before the
// trigger. The returned samples begin at the note-on, which lets callers read decay times straight
// from the start of the vector.
std::vector<float> Hit(int model, bool aux, std::vector<Setting> settings, double seconds) {
  VornelRig rig(model);
  rig.Set("OUT/AUX", aux ? 1.0f : 0.0f);
  for (const Setting& s : settings) rig.Set(s.name, s.value);
  rig.Main(4800, 48.0f);
  rig.NoteOn();
  return rig.Main(Samples(seconds), 48.0f);
}

TEST(VornelDrums, HitsFallSilentInTheTimeDecaySets) {
  // Seconds to -60 dBFS set by DECAY (MORPH) at 0.2, 0.5 and 0.8, from each
  // voice's decay law: the kick's resonator, the synthetic kick's body, the
  // snare's first mode, the synthetic snare's body, the hat envelopes.
  struct Case {
    int model;
    bool aux;
    double seconds[3];
  };
  // Changing a voice's decay law means changing its row here, as the bounds below scale with these
  // figures.
  const Case cases[] = {
      {kKick, false, {0.19, 0.71, 2.79}},  {kKick, true, {0.16, 0.33, 1.27}},
      {kSnare, false, {0.22, 0.58, 2.39}}, {kSnare, true, {0.30, 0.71, 2.46}},
      {kHat, false, {0.13, 0.57, 2.46}},   {kHat, true, {0.10, 0.23, 0.64}},
  };
  const float decays[] = {0.2f, 0.5f, 0.8f};
  for (const Case& c : cases) {
    for (int i = 0; i < 3; ++i) {
      // Rendering twice the expected time plus half a second leaves room for a decay that is too
      // slow to show up as a late crossing.
      const std::vector<float> x = Hit(c.model, c.aux, {{"MORPH", decays[i]}}, 2.0 * c.seconds[i] + 0.5);
      const std::string what = std::string(kNames[c.model - kKick]) + (c.aux ? " AUX" : " OUT") + " decay " +
                               std::to_string(decays[i]);
      EXPECT_GT(PeakDb(x), -12.0) << what;
      const double silent = SecondsUntilBelow(x, kRate, -60.0);
      // The upper bound is tight and the lower one loose. For the kick's OUT at decay 0.5 the
      // expected 0.71 s accepts anything from 0.284 s to about 0.837 s. The extra 0.02 s matters
      // most for the shortest hits.
      EXPECT_LT(silent, 1.15 * c.seconds[i] + 0.02) << what;
      EXPECT_GT(silent, 0.4 * c.seconds[i]) << what;
    }
  }
}

TEST(VornelDrums, WithoutATriggerTheyDroneAtTheDecayLevel) {
  for (int model : {kKick, kSnare, kHat}) {
    for (bool aux : {false, true}) {
      // No note-on is sent here, so whatever sounds comes from the free-running mode. The first
      // half second is dropped to keep the start-up out of the level measurement.
      auto drone = [&](float decay) {
        VornelRig rig(model, true);
        rig.Set("OUT/AUX", aux ? 1.0f : 0.0f).Set("MORPH", decay);
        rig.Main(Samples(0.5), 48.0f);
        return rig.Main(Samples(1.0), 48.0f);
      };
      const std::vector<float> on = drone(0.6f);
      const std::string what = std::string(kNames[model - kKick]) + (aux ? " AUX" : " OUT");
      EXPECT_GT(RmsDb(on), -40.0) << what;
      // Comparing the two halves of the second catches a drone that is slowly dying away, which
      // the overall level alone could miss.
      EXPECT_NEAR(RmsDb(on, 0, on.size() / 2), RmsDb(on, on.size() / 2), 3.0) << what << " holds its level";
      EXPECT_LT(PeakDb(drone(0.0f)), -80.0) << what << " is silent at decay 0";
    }
  }
}

TEST(VornelDrums, SnappyTradesTheSnareBodyForItsWires) {
  for (bool aux : {false, true}) {
    const std::vector<float> body = Hit(kSnare, aux, {{"HARMONICS", 0.0f}}, 0.3);
    const std::vector<float> wires = Hit(kSnare, aux, {{"HARMONICS", 1.0f}}, 0.3);
    // The spectral centroid stands in for the balance: a low body pulls it down, noisy wires push
    // it up, and the factor of 3 is required on both outputs.
    EXPECT_GT(SpectralCentroid(wires, kRate), 3.0 * SpectralCentroid(body, kRate)) << (aux ? "AUX" : "OUT");
  }
}

TEST(VornelDrums, FiniteAtEveryParameterCorner) {
  for (int model : {kKick, kSnare, kHat}) {
    for (float v : {0.0f, 0.5f, 1.0f}) {
      for (bool drone : {false, true}) {
        for (float aux : {0.0f, 1.0f}) {
          VornelRig rig(model, drone);
          rig.Set("HARMONICS", v).Set("TIMBRE", v).Set("MORPH", v).Set("OUT/AUX", aux);
          std::vector<float> x;
          // One rig plays all three notes in turn, so the jumps from 0 to 60 to 127 hit a voice
          // that is still carrying state from the previous note.
          for (float note : {0.0f, 60.0f, 127.0f}) {
            rig.NoteOn(1.0f);
            rig.Render(9600, note, &x);
          }
          EXPECT_TRUE(AllFinite(x)) << kNames[model - kKick] << " " << v << " " << drone << " " << aux;
          // 0.01 dB is a peak of about 1.001, a small margin above full scale.
          EXPECT_LE(PeakDb(x), 0.01) << kNames[model - kKick] << " " << v << " " << drone << " " << aux;
        }
      }
    }
  }
}

}  // namespace
}  // namespace talv::testing
