#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "kalvo/fm_voice.h"
#include "kalvo/modal_resonator.h"
#include "kalvo/note_tracker.h"
#include "kalvo/tables.h"
#include "support/signal.h"

namespace talv::testing {
namespace {

constexpr double kRate = 48000.0;
constexpr size_t kBlock = 24;

struct Stereo {
  std::vector<float> out;
  std::vector<float> aux;
};

// A modal body struck once, rendered in blocks.
Stereo Strike(float hz, float structure, float position, size_t samples) {
  kalvo::ModalResonator modal;
  modal.Init();
  modal.resolution = 24;
  modal.frequency = hz / static_cast<float>(kRate);
  modal.structure = structure;
  modal.brightness = 0.8f;
  modal.position = position;
  modal.damping = 0.6f;
  Stereo s{std::vector<float>(samples), std::vector<float>(samples)};
  std::vector<float> in(samples, 0.0f);
  in[0] = 1.0f;
  for (size_t at = 0; at < samples; at += kBlock)
    modal.Process(in.data() + at, s.out.data() + at, s.aux.data() + at, kBlock);
  return s;
}

// STRUCTURE below a quarter compresses the partials, up to 0.3 keeps them
// harmonic, above stretches them.
TEST(ModalResonator, StructureSetsTheStretchOfThePartials) {
  auto second_over_first = [](float structure) {
    const Stereo s = Strike(200.0f, structure, 0.1f, 48000);
    const double f1 = PeakHz(s.out, kRate, 150.0, 250.0);
    const double f2 = PeakHz(s.aux, kRate, 300.0, 600.0);
    return f2 / f1;
  };
  EXPECT_NEAR(second_over_first(0.27f), 2.0, 0.002);
  EXPECT_LT(second_over_first(0.1f), 1.98);
  EXPECT_GT(second_over_first(0.8f), 2.1);
}

// POSITION 0.5 weighs every odd mode by zero: once the position has ramped
// there from its start, the auxiliary side is silent.
TEST(ModalResonator, CentrePositionSilencesTheOddModes) {
  const Stereo centre = Strike(200.0f, 0.27f, 0.5f, 9600);
  const Stereo edge = Strike(200.0f, 0.27f, 0.0f, 9600);
  EXPECT_LT(RmsDb(centre.aux, kBlock), RmsDb(centre.out, kBlock) - 100.0);
  EXPECT_GT(RmsDb(edge.aux, kBlock), RmsDb(edge.out, kBlock) - 20.0);
}

// A body tuned near half the rate drops the modes above it and stays finite.
TEST(ModalResonator, HighNotesStayFinite) {
  for (float hz : {12000.0f, 23000.0f, 30000.0f}) {
    const Stereo s = Strike(hz, 0.9f, 0.3f, 4800);
    EXPECT_TRUE(AllFinite(s.out) && AllFinite(s.aux)) << hz;
  }
}

Stereo Fm(float brightness, float damping, float position, size_t samples, float hz = 220.0f) {
  kalvo::FmVoice fm;
  fm.Init();
  fm.Strike();
  Stereo s{std::vector<float>(samples), std::vector<float>(samples)};
  for (size_t at = 0; at < samples; at += kBlock) {
    fm.frequency = hz / static_cast<float>(kRate);
    fm.structure = 30.0f / 128.0f;  // ratio 1
    fm.brightness = brightness;
    fm.damping = damping;
    fm.position = position;
    fm.Process(s.out.data() + at, s.aux.data() + at, kBlock);
  }
  return s;
}

// BRIGHTNESS 0 is a pure sine; turned up, the index grows sidebands.
TEST(FmVoice, BrightnessOpensTheIndex) {
  const Stereo dull = Fm(0.0f, 0.6f, 0.5f, 24000);
  const Stereo bright = Fm(1.0f, 0.6f, 0.5f, 24000);
  auto harmonic_share = [](const std::vector<float>& x) {
    return Db(AmplitudeAt(x, kRate, 4800, 9600, 660.0)) - Db(AmplitudeAt(x, kRate, 4800, 9600, 220.0));
  };
  EXPECT_LT(harmonic_share(dull.out), -60.0);
  EXPECT_GT(harmonic_share(bright.out), -20.0);
}

// DAMPING 0 dies within a fifth of a second; at the top it barely decays.
TEST(FmVoice, DampingSetsTheDecay) {
  const Stereo short_note = Fm(0.6f, 0.0f, 0.5f, 24000);
  EXPECT_LT(RmsDb(short_note.out, 14400, 24000), RmsDb(short_note.out, 0, 2400) - 60.0);
  const Stereo long_note = Fm(0.6f, 0.9995f, 0.5f, 96000);
  EXPECT_NEAR(RmsDb(long_note.out, 86400, 96000), RmsDb(long_note.out, 4800, 14400), 3.0);
}

// Feedback above and below the middle, a note at the top of the range: the
// modulator's phase runs through whole cycles and more, and everything stays
// finite.
TEST(FmVoice, FeedbackAndHighNotesStayFinite) {
  for (float position : {0.0f, 1.0f})
    for (float hz : {20.0f, 23990.0f}) {
      const Stereo s = Fm(1.0f, 0.9f, position, 9600, hz);
      EXPECT_TRUE(AllFinite(s.out) && AllFinite(s.aux)) << position << " " << hz;
    }
}

// A phase of a cycle or more, or a negative one, wraps as a 32-bit phase
// does, instead of being undefined.
TEST(KalvoTables, PhasesWrap) {
  EXPECT_EQ(kalvo::ToPhase(0.25f), 1u << 30);
  EXPECT_EQ(kalvo::ToPhase(1.25f), 1u << 30);
  EXPECT_EQ(kalvo::ToPhase(-0.25f), 3u << 30);
  EXPECT_EQ(kalvo::ToPhase(-2.75f), 1u << 30);
}

// The sine read interpolates its last entry towards the start of the next
// cycle, never past the table.
TEST(KalvoTables, SineClosesTheCycle) {
  for (uint32_t phase : {0u, 1u << 30, 0xFFF00000u, 0xFFFFFFFFu}) {
    const double expected = std::sin(2.0 * M_PI * phase / 4294967296.0);
    EXPECT_NEAR(kalvo::SineAt(phase), expected, 1e-5) << phase;
  }
}

TEST(NoteTracker, JumpsAtOnceAndGlidesSmallDrifts) {
  kalvo::NoteTracker t;
  t.Init({0.5f, 0.05f, 0.05f, 0.01f}, 60.0f);
  t.Track(67.0f, false);
  EXPECT_EQ(t.fast(), 67.0f);
  for (int i = 0; i < 3; ++i) t.Track(67.3f, false);
  EXPECT_GT(t.fast(), 67.0f);
  EXPECT_LT(t.fast(), 67.3f);
  for (int i = 0; i < 2000; ++i) t.Track(67.3f, false);
  EXPECT_NEAR(t.fast(), 67.3f, 1e-3f);
  // One stray value among steady ones is filtered out.
  t.Track(67.6f, false);
  EXPECT_NEAR(t.fast(), 67.3f, 1e-3f);
}

}  // namespace
}  // namespace talv::testing
