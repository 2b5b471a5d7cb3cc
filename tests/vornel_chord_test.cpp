// The chord table and the chord models: CHORDS, STRING MACH, CHIPTUNE.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "vornel/chiptune_engine.h"
#include "vornel/chord_oscillators.h"
#include "vornel/chord_table.h"
#include "vornel_rig.h"

namespace talv::testing {
namespace {

constexpr float kNote = kDroneNote;

struct Table {
  Table() {
    vornel::ScratchAllocator allocator(block, sizeof block);
    chords.Init(&allocator);
    chords.Reset();
  }
  alignas(16) uint8_t block[vornel::kScratchSize] = {};
  vornel::ChordTable chords;
};

TEST(VornelChordTable, InversionSpreadsTheChordOverFiveVoices) {
  Table t;
  t.chords.Select(0.45f);  // chord 4: 0, 3, 7, 10
  float ratios[5] = {}, amplitudes[5] = {};
  uint32_t root = t.chords.ComputeVoicing(0.0f, ratios, amplitudes);
  const float semitones[4] = {0.0f, 3.0f, 7.0f, 10.0f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(ratios[i], 0.25 * std::exp2(semitones[i] / 12.0), 1e-4) << i;
    EXPECT_FLOAT_EQ(amplitudes[i], 0.25f) << i;
  }
  EXPECT_NEAR(ratios[4], 0.5, 1e-6);
  EXPECT_EQ(amplitudes[4], 0.0f);
  EXPECT_EQ(root, (1u << 0) | (1u << 4));
  // At the top the root is three octaves up from where it started.
  root = t.chords.ComputeVoicing(1.0f, ratios, amplitudes);
  float root_ratio = 0.0f;
  for (int v = 0; v < 5; ++v)
    if ((root & (1u << v)) && amplitudes[v] > 0.0f) root_ratio = ratios[v];
  EXPECT_FLOAT_EQ(root_ratio, 8.0f);
  // Halfway through a step, the moving note is split between two octaves.
  t.chords.ComputeVoicing(0.025f, ratios, amplitudes);
  EXPECT_FLOAT_EQ(amplitudes[0] + amplitudes[4], 0.25f);
  EXPECT_FLOAT_EQ(amplitudes[4], 0.125f);
}

TEST(VornelChordTable, HarmonicsSelectsTheChords) {
  Table t;
  EXPECT_EQ(t.chords.Select(0.0f), 0);
  EXPECT_EQ(t.chords.note_count(), 1);
  EXPECT_EQ(t.chords.Select(1.0f), 10);
  EXPECT_EQ(t.chords.note_count(), 3);
  // The folded chord: within one octave, ascending.
  t.chords.Select(0.5f);  // chord 5: 0, 3, 10, 14
  t.chords.Fold();
  const float* folded = t.chords.folded();
  EXPECT_FLOAT_EQ(folded[0], 1.0f);
  EXPECT_NEAR(folded[1], std::exp2(2.0 / 12.0), 1e-4);
  EXPECT_NEAR(folded[2], std::exp2(3.0 / 12.0), 1e-4);
  EXPECT_NEAR(folded[3], std::exp2(10.0 / 12.0), 1e-4);
}

TEST(VornelChordOscillators, DivideDownStopsAboveItsRange) {
  const float registration[7] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};  // saw at f only
  auto render = [&](float f) {
    vornel::DivideDownOscillator o;
    std::vector<float> out;
    for (int b = 0; b < 200; ++b) {
      float block[24] = {};
      o.Render(registration, block, 24, f, 1.0f);
      out.insert(out.end(), block, block + 24);
    }
    return out;
  };
  EXPECT_NEAR(PeakHz(render(1.0f / 64.0f), kRate, 100.0, 23000.0), 750.0, 5.0);
  // The counter halves three times for f up to 1/2, moving the saw up the
  // registration, and gives up beyond.
  EXPECT_NEAR(PeakHz(render(0.2f), kRate, 100.0, 23000.0), 9600.0, 20.0);
  EXPECT_EQ(PeakDb(render(0.6f)), -INFINITY);
}

TEST(VornelChords, MorphCrossfadesVoiceByVoiceToWavetables) {
  // A one-note chord: the organ voices sit at 0.998 of the note, the
  // wavetable voices 0.4 % higher.
  const float note = kNote + 24.0f;
  auto render = [&](float morph) {
    VornelRig rig(kChords, true);
    rig.Set("HARMONICS", 0.0f).Set("TIMBRE", 0.2f).Set("MORPH", morph);
    rig.Main(9600, note);
    return rig.Main(1 << 17, note);
  };
  const double organ_hz = VornelHz(note) * 0.998;
  const double table_hz = organ_hz * 1.004;
  const std::vector<float> organ = render(0.0f);
  const std::vector<float> table = render(1.0f);
  EXPECT_NEAR(Cents(PitchNear(organ, kRate, organ_hz), organ_hz), 0.0, 1.0);
  EXPECT_NEAR(Cents(PitchNear(table, kRate, table_hz), table_hz), 0.0, 1.0);
  // Every voice has crossed at 0.57 (0.55 plus the fade's width); at 0.5
  // some have.
  auto share = [&](const std::vector<float>& x) {
    return AmplitudeAt(x, kRate, 0, x.size(), organ_hz) / AmplitudeAt(x, kRate, 0, x.size(), table_hz);
  };
  EXPECT_LT(share(render(0.575f)), 0.02);
  EXPECT_GT(share(render(0.5f)), 0.3);
  EXPECT_GT(1.0 / share(render(0.5f)), 0.3);
}

TEST(VornelChords, AuxCarriesTheRoot) {
  // A minor chord at timbre 0: AUX holds the root voice alone, OUT the whole
  // chord. (The minor third lies clear of the root voice's overtones.)
  const std::vector<float> aux = Drone(kChords, {{"HARMONICS", 0.31f}, {"TIMBRE", 0.0f}, {"MORPH", 0.0f}}, true);
  const std::vector<float> out = Drone(kChords, {{"HARMONICS", 0.31f}, {"TIMBRE", 0.0f}, {"MORPH", 0.0f}});
  const double root = VornelHz(kNote) * 0.998;
  const double third = root * std::exp2(3.0 / 12.0);
  EXPECT_LT(AmplitudeAt(aux, kRate, 0, aux.size(), third), 0.02 * AmplitudeAt(aux, kRate, 0, aux.size(), root));
  EXPECT_GT(AmplitudeAt(out, kRate, 0, out.size(), third), 0.3 * AmplitudeAt(out, kRate, 0, out.size(), root));
}

TEST(VornelStringMachine, PlaysTheChordThroughTheEnsemble) {
  // Chord 10 (major): the three notes sound on the mix of both sides.
  const std::vector<float> x = Drone(kStringMachine, {{"HARMONICS", 1.0f}, {"TIMBRE", 0.5f}, {"OUT/AUX", 0.5f}});
  const double root = VornelHz(kNote) * 0.998;
  for (double semitones : {0.0, 4.0, 7.0}) {
    const double hz = root * std::exp2(semitones / 12.0);
    EXPECT_NEAR(Cents(PitchNear(x, kRate, hz), hz), 0.0, 3.0) << semitones;
  }
  // The ensemble (away from timbre 0.5) makes a steady chord swirl.
  const double dry = LevelSpreadDb(Drone(kStringMachine, {{"HARMONICS", 0.0f}, {"TIMBRE", 0.5f}}), 2400);
  const double wet = LevelSpreadDb(Drone(kStringMachine, {{"HARMONICS", 0.0f}, {"TIMBRE", 1.0f}}), 2400);
  EXPECT_GT(wet, dry + 1.0);
}

TEST(VornelArpeggiator, Patterns) {
  struct Case {
    int mode, range, count;
    std::vector<std::pair<int, int>> notes;  // (note, octave) after each step
  } cases[] = {
      {vornel::Arpeggiator::kUp, 1, 1, {{0, 0}, {0, 0}, {0, 0}}},
      {vornel::Arpeggiator::kUpDown, 1, 3, {{1, 0}, {2, 0}, {1, 0}, {0, 0}, {1, 0}, {2, 0}}},
      {vornel::Arpeggiator::kUp, 2, 2, {{1, 0}, {0, 1}, {1, 1}, {0, 0}}},
      {vornel::Arpeggiator::kDown, 2, 3, {{2, 1}, {1, 1}, {0, 1}, {2, 0}}},
  };
  for (const Case& c : cases) {
    vornel::Arpeggiator arp;
    arp.mode = c.mode;
    arp.range = c.range;
    for (size_t i = 0; i < c.notes.size(); ++i) {
      arp.Step(c.count);
      EXPECT_EQ(std::make_pair(arp.note, arp.octave), c.notes[i]) << "mode " << c.mode << " step " << i;
    }
  }
  vornel::Arpeggiator random;
  random.mode = vornel::Arpeggiator::kRandom;
  random.range = 2;
  std::set<std::pair<int, int>> seen;
  for (int i = 0; i < 200; ++i) {
    const auto before = std::make_pair(random.note, random.octave);
    random.Step(3);
    const auto after = std::make_pair(random.note, random.octave);
    EXPECT_NE(before, after);
    seen.insert(after);
  }
  EXPECT_EQ(seen.size(), 6u);
}

TEST(VornelChiptune, TriggersStepTheArpeggio) {
  // Chord 4 (0, 3, 7, 10), pattern 0 (up, one octave).
  VornelRig rig(kChiptune);
  rig.Set("HARMONICS", 0.45f).Set("TIMBRE", 0.0f);
  const double semitones[] = {3.0, 7.0, 10.0, 0.0, 3.0};
  for (double s : semitones) {
    rig.NoteOn();
    rig.Main(960, kNote);
    const std::vector<float> x = rig.Main(8192, kNote);
    const double hz = VornelHz(kNote + s);
    EXPECT_NEAR(Cents(PitchNear(x, kRate, hz), hz), 0.0, 3.0) << s;
    EXPECT_GT(AmplitudeAt(x, kRate, 0, x.size(), hz), 0.2) << s;
  }
}

TEST(VornelChiptune, SyncSetsTheSlaveRatio) {
  // Morph 0.5 / 0.995: sync exactly 0.5, a slave at the master's rate, a
  // plain square without even harmonics. Morph 1: a slave 4 times faster
  // under the master's period, rich in even harmonics.
  const std::vector<float> plain = Drone(kChiptune, {{"HARMONICS", 0.0f}, {"TIMBRE", 0.2f}, {"MORPH", 0.5f / 0.995f}});
  const std::vector<float> synced = Drone(kChiptune, {{"HARMONICS", 0.0f}, {"TIMBRE", 0.2f}, {"MORPH", 1.0f}});
  const double f = VornelHz(kNote);
  auto even_to_odd = [&](const std::vector<float>& x) {
    return AmplitudeAt(x, kRate, 0, x.size(), 2 * f) / AmplitudeAt(x, kRate, 0, x.size(), f);
  };
  EXPECT_LT(even_to_odd(plain), 0.01);
  EXPECT_GT(even_to_odd(synced), 0.1);
}

TEST(VornelChiptune, BassIsASteppedTriangleAnOctaveDown) {
  const std::vector<float> bass = Drone(kChiptune, {{"HARMONICS", 0.0f}}, true, 45.0f);
  const double f = VornelHz(45.0) / 2.0;
  EXPECT_NEAR(Cents(PitchNear(bass, kRate, f), f), 0.0, 3.0);
  const double first = AmplitudeAt(bass, kRate, 0, bass.size(), f);
  EXPECT_NEAR(AmplitudeAt(bass, kRate, 0, bass.size(), 3 * f) / first, 1.0 / 9.0, 0.02);
  // Its 32 steps per period: images near the 31st harmonic, thirty times
  // what a smooth triangle has there.
  EXPECT_GT(AmplitudeAt(bass, kRate, 0, bass.size(), 31 * f) / first, 0.02);
}

}  // namespace
}  // namespace talv::testing
