// VOSIM, VOWEL, CHAOTIC FM, SAW COMB fed back in phase and CLOCKED NSE on
// a short cycle stand off zero by amounts that move with the note and the
// sound. The voice hears them centred, so that a change leaves nothing below
// the audio band for its DC coupling to turn into a thump, and the sound
// above it as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "core/audio_engine.h"
#include "core/engine.h"
#include "core/host.h"
#include "core/project.h"
#include "dsp/denormals.h"
#include "support/engine_probe.h"
#include "support/signal.h"

namespace talv::testing {
namespace {

constexpr int kVoice = 1;
constexpr int kShapeCount = 47;
enum Param { kShape, kTimbre, kColor, kTune };
enum Shape { kSawComb = 15, kVosim = 21, kVowel = 22, kChaoticFm = 27, kClockedNoise = 43 };

float ShapeKnob(int shape) { return static_cast<float>(shape) / (kShapeCount - 1); }

double Mean(const std::vector<float>& x) {
  double sum = 0.0;
  for (float v : x) sum += v;
  return sum / static_cast<double>(x.size());
}

// RMS in dB of x above 30 Hz.
double LevelAbove30Hz(const std::vector<float>& x) {
  double sum = 0.0;
  for (double v : HighPassed(x, kSampleRate, 30.0)) sum += v * v;
  return 10.0 * std::log10(sum / static_cast<double>(x.size()));
}

TEST(TesmarCentre, PitchedShapesStandOnZero) {
  struct Knobs {
    float timbre, color;
  } knobs[] = {{0.5f, 0.5f}, {0.15f, 0.85f}, {0.85f, 0.15f}, {1.0f, 0.5f}, {0.5f, 1.0f}};
  for (int shape : {kSawComb, kVosim, kVowel, kChaoticFm}) {
    for (const Knobs& k : knobs) {
      for (int note : {36, 60, 84, 96, 108}) {
        EngineProbe probe(CreateTesmarEngine());
        probe.params[kShape] = ShapeKnob(shape);
        probe.params[kTimbre] = k.timbre;
        probe.params[kColor] = k.color;
        probe.NoteOn(note);
        probe.Capture(Samples(0.1), static_cast<float>(note));
        const std::vector<float> x = probe.Capture(Samples(1.0), static_cast<float>(note));
        EXPECT_LT(std::fabs(Mean(x)), 0.01)
            << shape << " at note " << note << ", TIMBRE " << k.timbre << ", COLOR " << k.color;
      }
    }
  }
}

// The rack at its defaults, voice 2 playing through the whole voice path.
struct Rack {
  explicit Rack(int shape) {
    dsp::FlushDenormals();
    project->Reset(engine.rack());
    project->voices[kVoice].params[kShape] = ShapeKnob(shape);
  }
  void Render(double seconds) {
    const VoiceState& voice = engine.voices[kVoice];
    for (size_t done = 0; done < Samples(seconds); done += kBlockFrames) {
      engine.RenderVoice(kVoice);
      out.insert(out.end(), voice.out_left, voice.out_left + kBlockFrames);
    }
  }
  void Play(int note, double seconds) {
    engine.NoteOn(kVoice, note, true, 0.8f);
    Render(seconds);
  }

  std::unique_ptr<Project> project = std::make_unique<Project>();
  Settings settings;
  AudioEngine engine{project.get(), &settings};
  std::vector<float> out;
};

// A knob turned, `lead_in` seconds of the shape alone, half-second notes and
// a second of release, on a rack and a thread of its own, whose random word
// starts afresh: what the shape draws (seeds, consonants), and so the level,
// whatever ran before.
std::vector<float> Phrase(Shape shape, Param param, float value, const std::vector<int>& notes, double lead_in) {
  std::vector<float> out;
  std::thread([&] {
    Rack rack(shape);
    rack.project->voices[kVoice].params[param] = value;
    rack.Render(lead_in);
    for (int note : notes) rack.Play(note, 0.5);
    rack.engine.ReleaseVoice(kVoice);
    rack.Render(1.0);
    out = std::move(rack.out);
  }).join();
  return out;
}

// VOSIM's mean fell from -0.3 to -0.65 between notes 60 and 96.
TEST(TesmarCentre, VosimNoteChangesMakeNoThump) {
  Rack rack(kVosim);
  for (int note : {36, 60, 84, 96, 48}) rack.Play(note, 0.5);
  rack.engine.ReleaseVoice(kVoice);
  rack.Render(1.0);
  EXPECT_LT(SubsonicSwing(rack.out, kSampleRate), 0.03);
  EXPECT_NEAR(LevelAbove30Hz(rack.out), -15.85, 1.0) << "as loud as it was off centre";
}

// SAW COMB fed back in phase lifts the saw's few units of offset to a sixth
// of full scale, and it shifts at each note; VOWEL stands further off zero
// the higher the note, from 0.07 at note 72 to 0.26 at note 96.
TEST(TesmarCentre, CombAndVowelNoteChangesMakeNoThump) {
  struct Case {
    Shape shape;
    Param param;
    float value;
    double level;  // above 30 Hz, as it was off centre
  } cases[] = {{kSawComb, kColor, 1.0f, -7.87}, {kVowel, kTune, 1.0f, -18.25}};
  for (const Case& c : cases) {
    const std::vector<float> out = Phrase(c.shape, c.param, c.value, {48, 60, 72, 55}, 0.5);
    EXPECT_LT(SubsonicSwing(out, kSampleRate), 0.03) << c.shape;
    EXPECT_NEAR(LevelAbove30Hz(out), c.level, 1.0) << c.shape;
  }
}

// CHAOTIC FM's mean hardly moves with the note, but from +0.1 to about
// -0.2 as TIMBRE rises to 0.9 or COLOR to 0.85: a sequence's parameter
// locks change them note by note.
TEST(TesmarCentre, ChaoticFmSoundChangesMakeNoThump) {
  struct Case {
    Param param;
    float value;
    double level;  // above 30 Hz, as it was off centre
  } cases[] = {{kTimbre, 0.9f, -11.09}, {kColor, 0.85f, -11.13}};
  for (const Case& c : cases) {
    Rack rack(kChaoticFm);
    rack.Render(0.5);  // the shape runs before the first note
    int step = 0;
    for (int note : {60, 84, 96, 72}) {
      rack.project->voices[kVoice].params[c.param] = step++ % 2 ? c.value : 0.5f;
      rack.Play(note, 0.5);
    }
    rack.engine.ReleaseVoice(kVoice);
    rack.Render(1.0);
    EXPECT_LT(SubsonicSwing(rack.out, kSampleRate), 0.03) << c.param;
    EXPECT_NEAR(LevelAbove30Hz(rack.out), c.level, 1.0) << c.param;
  }
}

// CLOCKED NSE on a short cycle (TIMBRE high) repeats a few held values as a
// wave whose mean each note's strike draws anew with its seed: as much as a
// third of full scale off zero, a step at every note.
TEST(TesmarCentre, ClockedNoiseCyclesMakeNoThump) {
  struct Case {
    float timbre;
    double level;  // above 30 Hz, as it was off centre
  } cases[] = {{0.9f, -11.82}, {0.95f, -13.89}, {1.0f, -14.46}};
  for (const Case& c : cases) {
    const std::vector<float> out = Phrase(kClockedNoise, kTimbre, c.timbre, {60, 84, 96, 72}, 0.0);
    EXPECT_LT(SubsonicSwing(out, kSampleRate), 0.03) << c.timbre;
    EXPECT_NEAR(LevelAbove30Hz(out), c.level, 1.0) << c.timbre;
  }
}

}  // namespace
}  // namespace talv::testing
