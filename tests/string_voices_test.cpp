#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "core/engine.h"
#include "support/engine_probe.h"
#include "support/signal.h"

// The string models of voices 3 and 4 as a listener hears them: on pitch at
// every shape of the string, inharmonic where the shape asks for it, and
// without a sub-audio swing on high notes.
namespace talv {
namespace {

using testing::AmplitudeAt;
using testing::Cents;
using testing::EngineProbe;
using testing::NoteHz;
using testing::PeakHz;
using testing::PitchNear;
using testing::Samples;

constexpr double kRate = kSampleRate;

// Voice 4: RESONATOR, GEOMETRY and SPACE; voice 3: RESONATOR, POLYPHONY and
// STRUCTURE.
enum DurnigParam { kDurnigModel = 0, kStrikeTimbre = 9, kGeometry = 10, kSpace = 14 };
enum KalvoParam { kKalvoModel = 0, kPolyphony = 1, kStructure = 2 };

struct StringModel {
  const char* name;
  bool kalvo;
  int model;  // RESONATOR choice
};

const StringModel kStringModels[] = {
    {"Voice4String", false, 1},       {"Voice4Strings", false, 2},     {"Voice3Sympathetic", true, 1},
    {"Voice3InharmString", true, 2},  {"Voice3SympQuant", true, 4},    {"Voice3StringVerb", true, 5},
};

// A note held for two seconds at GEOMETRY or STRUCTURE `shape`, voice 4's
// space off (SPACE 0 leaves its first output the object alone), voice 3 with
// one voice. Returns the output that carries the note: voice 3's strings
// alternate between its sides, partly in opposite phase.
std::vector<float> PlayString(const StringModel& m, float shape, int note) {
  const auto pitch = static_cast<float>(note);
  if (!m.kalvo) {
    EngineProbe p(CreateDurnigEngine());
    p.SetChoice(kDurnigModel, m.model);
    p.params[kGeometry] = shape;
    p.params[kSpace] = 0.0f;
    p.NoteOn(note);
    return p.Capture(Samples(2.0), pitch);
  }
  EngineProbe p(CreateKalvoEngine());
  p.SetChoice(kKalvoModel, m.model);
  p.SetChoice(kPolyphony, 0);
  p.params[kStructure] = shape;
  p.NoteOn(note, 1.0f);
  std::vector<float> left, right;
  p.Render(Samples(2.0), pitch, &left, &right);
  const double hz = NoteHz(note);
  return AmplitudeAt(left, kRate, 0, left.size(), hz) > AmplitudeAt(right, kRate, 0, right.size(), hz) ? left
                                                                                                      : right;
}

std::vector<float> After(const std::vector<float>& x, double seconds) {
  return {x.begin() + static_cast<long>(Samples(seconds)), x.end()};
}

void PrintTo(const StringModel& m, std::ostream* os) { *os << m.name; }

class StringModelTest : public ::testing::TestWithParam<StringModel> {};

// Every shape, bent, plain, stretched and jittered, from C2 to C6: the
// fundamental sits on the note. The loop makes up for what its filters and
// the stretch all-pass delay the fundamental, not for their lengths.
TEST_P(StringModelTest, FundamentalOnTheNoteAtEveryShape) {
  const StringModel& m = GetParam();
  for (float shape : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
    for (int note = 36; note <= 84; note += 6) {
      const double hz = NoteHz(note);
      const auto tail = After(PlayString(m, shape, note), 0.1);
      EXPECT_NEAR(Cents(PitchNear(tail, kRate, hz), hz), 0.0, 3.0) << "shape " << shape << " note " << note;
    }
  }
}

std::string ModelName(const ::testing::TestParamInfo<StringModel>& model) { return model.param.name; }

INSTANTIATE_TEST_SUITE_P(StringVoices, StringModelTest, ::testing::ValuesIn(kStringModels), ModelName);

// Above the plain middle of its range the shape detunes the partials from
// the harmonic series, the more the further: the second partial, harmonic
// at 0.25, moves away from twice the fundamental.
TEST(StringVoices, PartialsLeaveTheHarmonicSeriesWithTheShape) {
  for (const StringModel& m : {kStringModels[0], kStringModels[3]}) {
    const int note = 48;
    double previous = -1.0;
    for (float shape : {0.25f, 0.5f, 0.75f}) {
      const auto tail = After(PlayString(m, shape, note), 0.1);
      const double f1 = PitchNear(tail, kRate, NoteHz(note));
      const double f2 = PeakHz(tail, kRate, 1.3 * f1, 2.3 * f1);
      const double departure = std::fabs(f2 / f1 - 2.0);
      if (shape == 0.25f) {
        EXPECT_LT(departure, 0.01) << m.name;
      }
      EXPECT_GT(departure, previous + 0.05) << m.name << " shape " << shape;
      previous = departure;
    }
  }
}

// Voice 4's STRING on its top notes at its defaults (space on): once the
// strike has passed, each output rings at the note, not on a sub-audio
// swing, and carries no DC.
TEST(StringVoices, HighStringNotesKeepTheirNote) {
  for (int note : {84, 96}) {
    EngineProbe p(CreateDurnigEngine());
    p.SetChoice(kDurnigModel, 1);
    p.NoteOn(note);
    std::vector<float> left, right;
    p.Render(Samples(1.0), static_cast<float>(note), &left, &right);
    for (const auto* side : {&left, &right}) {
      const auto tail = After(*side, 0.05);
      double mean = 0.0;
      for (float x : tail) mean += x;
      mean /= static_cast<double>(tail.size());
      EXPECT_LT(std::fabs(mean), 0.01) << "note " << note;
      const double hz = NoteHz(note);
      EXPECT_NEAR(Cents(PeakHz(tail, kRate, 0.0, 0.5 * kRate), hz), 0.0, 50.0) << "note " << note;
    }
  }
}

// Share of x's energy below `hz`.
double ShareBelow(const std::vector<float>& x, double hz) {
  const std::vector<double> s = testing::Spectrum(x);
  const double bin = kRate / (2.0 * static_cast<double>(s.size()));
  double below = 0.0, all = 0.0;
  for (size_t i = 0; i < s.size(); ++i) {
    all += s[i] * s[i];
    if (static_cast<double>(i) * bin < hz) below += s[i] * s[i];
  }
  return below / all;
}

// Voice 4's STRING at its defaults: the top octave rings about as loud as
// the middle once the strike has passed, on its fundamental, and the loop's
// guards against DC leave no sub-audio swing in its place.
TEST(StringVoices, TopOctaveRingsLikeTheMiddle) {
  auto play = [](int note, std::vector<float>* left, std::vector<float>* right) {
    EngineProbe p(CreateDurnigEngine());
    p.SetChoice(kDurnigModel, 1);
    p.NoteOn(note);
    p.Render(Samples(1.0), static_cast<float>(note), left, right);
  };
  std::vector<float> middle_left, middle_right;
  play(60, &middle_left, &middle_right);
  for (int note : {72, 84, 96}) {
    std::vector<float> left, right;
    play(note, &left, &right);
    for (const auto* side : {&left, &right}) {
      const auto* middle = side == &left ? &middle_left : &middle_right;
      const double level = testing::RmsDb(*side, Samples(0.1), Samples(0.3));
      EXPECT_GT(level, testing::RmsDb(*middle, Samples(0.1), Samples(0.3)) - 12.0) << "note " << note;
      const std::vector<float> ring(side->begin() + static_cast<long>(Samples(0.1)),
                                    side->begin() + static_cast<long>(Samples(0.3)));
      const double hz = NoteHz(note);
      EXPECT_NEAR(Cents(PeakHz(ring, kRate, 20.0, 20000.0), hz), 0.0, 50.0) << "note " << note;
      EXPECT_LT(ShareBelow(*side, 30.0), 0.15) << "note " << note;
    }
  }
}

// A string voice struck or plucked note after note, every string model at
// its defaults, voice 3 playing one voice. Each excitation, a strike's
// one-sided push or a pluck's burst of noise, reaches below the audio band as
// far as into it, the loops keep a mode near DC that it would ring, and
// voice 4's saturator turns a hard strike's lopsided first swings into an
// offset. What the engine hands the voice below 10 Hz stays under 0.01, a
// third of what a whole phrase may swing through the voice.
TEST(StringVoices, NotesSwellNothingBelowTheAudioBand) {
  for (const StringModel& model : kStringModels) {
    for (int note : {48, 60, 72, 84}) {
      EngineProbe p(model.kalvo ? CreateKalvoEngine() : CreateDurnigEngine());
      if (model.kalvo) {
        p.SetChoice(kKalvoModel, model.model);
        p.SetChoice(kPolyphony, 0);
      } else {
        p.SetChoice(kDurnigModel, model.model);
      }
      std::vector<float> left, right;
      for (int pluck = 0; pluck < 4; ++pluck) {
        p.NoteOn(note);
        p.Render(Samples(0.5), static_cast<float>(note), &left, &right);
      }
      EXPECT_LT(testing::SubsonicSwing(left, kRate), 0.01) << model.name << " note " << note;
      EXPECT_LT(testing::SubsonicSwing(right, kRate), 0.01) << model.name << " note " << note;
    }
  }
}

// Voice 4's strings struck with the darkest strike, a push low-passed at
// 32 Hz that lies below the strings and passes them below their
// fundamentals as it came: what the engine hands the voice below 10 Hz stays
// under 0.03, what a whole phrase may swing through the voice. Notes whose
// lowest string sounds at 65 Hz or above; an octave lower the push reaches
// into the band where that string itself sounds.
TEST(StringVoices, DarkestStrikeSwellsNothingBelowTheAudioBand) {
  struct Case {
    const StringModel& model;
    int note;
  };
  const Case cases[] = {{kStringModels[0], 36}, {kStringModels[0], 48}, {kStringModels[0], 60},
                        {kStringModels[1], 48}, {kStringModels[1], 60}};
  for (const Case& c : cases) {
    EngineProbe p(CreateDurnigEngine());
    p.SetChoice(kDurnigModel, c.model.model);
    p.params[kStrikeTimbre] = 0.0f;
    std::vector<float> left, right;
    p.NoteOn(c.note);
    p.Render(Samples(1.0), static_cast<float>(c.note), &left, &right);
    EXPECT_LT(testing::SubsonicSwing(left, kRate), 0.03) << c.model.name << " note " << c.note;
    EXPECT_LT(testing::SubsonicSwing(right, kRate), 0.03) << c.model.name << " note " << c.note;
  }
}

}  // namespace
}  // namespace talv
