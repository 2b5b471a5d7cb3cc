// What reaches the mix below the audio band: asymmetric shapes, drum tails
// and offsets gated by the amp envelope leave no offset and no thump, while
// kicks keep their low end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/audio_engine.h"
#include "core/host.h"
#include "core/project.h"
#include "core/project_format.h"
#include "dsp/denormals.h"
#include "support/engine_probe.h"
#include "support/signal.h"

namespace talv {
namespace {

using testing::Samples;

constexpr int kDrumVoice = 6;
constexpr int kKickHit = 1;  // the lane mask of the kick, lane 0

float Choice(int index, int count) { return static_cast<float>(index) / static_cast<float>(count - 1); }

double Mean(const std::vector<float>& x) {
  double sum = 0.0;
  for (float v : x) sum += v;
  return sum / static_cast<double>(x.size());
}

// The offset x stands on over [from, to): its Hann-weighted mean, which a
// partial period of a note cannot disturb.
double Offset(const std::vector<float>& x, size_t from, size_t to) {
  const double length = static_cast<double>(to - from);
  double sum = 0.0, weights = 0.0;
  for (size_t i = from; i < to; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (static_cast<double>(i - from) + 0.5) / length);
    sum += w * x[i];
    weights += w;
  }
  return sum / weights;
}

// The rack with its real engines at their defaults; one voice at a time
// plays through the voice path (engine, amp envelope, drive).
struct Rack {
  Rack() {
    dsp::FlushDenormals();
    project->Reset(engine.rack());
  }

  // Appends `seconds` of voice v; `input` feeds every voice's last block
  // with one continuous sine of that many Hz, for an engine that listens to
  // another.
  void Render(int v, double seconds, std::vector<float>& l, std::vector<float>& r, double input = 0.0) {
    VoiceState& voice = engine.voices[v];
    for (size_t done = 0; done < Samples(seconds); done += kBlockFrames) {
      if (input > 0.0) {
        float block[kBlockFrames];
        for (float& x : block) {
          x = static_cast<float>(0.5 * std::sin(input_phase));
          input_phase = std::fmod(input_phase + 2.0 * std::numbers::pi * input / kSampleRate, 2.0 * std::numbers::pi);
        }
        for (VoiceState& source : engine.voices) {
          std::copy(block, block + kBlockFrames, source.prev_left);
          std::copy(block, block + kBlockFrames, source.prev_right);
        }
      }
      engine.RenderVoice(v);
      l.insert(l.end(), voice.out_left, voice.out_left + kBlockFrames);
      r.insert(r.end(), voice.out_right, voice.out_right + kBlockFrames);
    }
  }

  std::unique_ptr<Project> project = std::make_unique<Project>();
  Settings settings;
  AudioEngine engine{project.get(), &settings};
  double input_phase = 0.0;
};

struct Model {
  std::string name;
  std::vector<std::pair<int, float>> params;
  int lanes = 0;  // a drum hit on these lanes instead of a note
};

// Every value of every choice of the voice, the meta-modulator's eight
// algorithms and the drum voice's lanes.
std::vector<Model> Models(const AudioEngine& engine, int v) {
  std::vector<Model> models;
  const Engine& e = *engine.engine(v);
  for (int p = 0; p < e.ParamCount(); ++p) {
    const ParamDescriptor& d = e.ParamTable()[p];
    if (d.kind != ParamKind::Choice) continue;
    for (int c = 0; c < d.choice_count; ++c)
      models.push_back({std::string(d.name) + " " + d.choices[c], {{p, Choice(c, d.choice_count)}}});
  }
  const int algorithm = FindParamIndexByName(engine.rack(), v, "ALGORITHM");
  for (int a = 0; algorithm >= 0 && a < 8; ++a)
    models.push_back({"ALGORITHM " + std::to_string(a), {{algorithm, (a + 0.5f) / 8.0f}}});
  for (int lane = 0; e.IsDrumKit() && lane < e.LaneCount(); ++lane)
    models.push_back({e.LaneName(lane), {}, 1 << lane});
  return models;
}

class EveryModel : public ::testing::TestWithParam<int> {};

// The offset while a note holds, once the note-on and the model change have
// passed.
TEST_P(EveryModel, LeavesNoOffsetAtThreeNotes) {
  const int v = GetParam();
  auto rack = std::make_unique<Rack>();
  for (const Model& model : Models(rack->engine, v)) {
    for (int note : {36, 60, 96}) {
      rack->project->Reset(rack->engine.rack());
      float* params = rack->project->voices[v].params;
      for (const auto& [p, value] : model.params) params[p] = value;
      int source = -1;
      const double input = rack->engine.engine(v)->ModSourceVoice(params, &source) ? testing::NoteHz(note) : 0.0;
      std::vector<float> l, r;
      rack->engine.NoteOn(v, model.lanes ? model.lanes : note, true, 0.8f);
      rack->Render(v, 1.0, l, r, input);
      rack->engine.ReleaseVoice(v);
      const std::string what = model.name + " note " + std::to_string(note);
      ASSERT_TRUE(testing::AllFinite(l) && testing::AllFinite(r)) << what;
      EXPECT_LT(std::fabs(Offset(l, Samples(0.25), l.size())), 0.01) << what;
      EXPECT_LT(std::fabs(Offset(r, Samples(0.25), r.size())), 0.01) << what;
      rack->Render(v, 0.25, l, r, input);
    }
  }
}

// What a model makes its sound, below the audio band too: each case by its
// whole name with the largest swing seen, which it may pass by half before
// the test calls it a change.
struct Kept {
  int voice;         // 1 to 8
  const char* name;  // the case as the sweep names it
  double swing;
  const char* why;
};
constexpr Kept kKept[] = {
    // Voice 1
    {1, "MODEL CLASSIC VCF, TIMBRE ENV 0", 0.035,
     "each note-on drops the cut-off from eight times the note to a quarter within a block: the filter holds "
     "the square's level of that instant (its sign the square's phase) and lets it go at the closed filter's "
     "pace, over 10 to 20 ms; held closed (TIMBRE 0) it stands on zero and the gate swings 0.0001"},
    {1, "MODEL 6-OP FM I, TUNE 0", 0.037,
     "the tone itself: notes 24 to 48, lowest 33 Hz; a bare sine of that pitch and height, started and "
     "stopped with each note, swings 0.038"},
    {1, "MODEL 6-OP FM I, PITCH ENV 0", 0.082,
     "the tone itself: each note starts four octaves down (8 Hz for note 48) and sweeps up to the note"},
    {1, "MODEL 6-OP FM II, PITCH ENV 0", 0.053,
     "the tone itself: each note starts four octaves down (8 Hz for note 48) and sweeps up to the note"},
    {1, "MODEL 6-OP FM III, HARMONICS 1", 0.112,
     "the patch THUNDER: carriers fixed at 41 and 63 Hz modulated at 13 and 23 Hz, a rumble reaching below "
     "the audio band"},
    {1, "MODEL 6-OP FM III, TUNE 0", 0.063,
     "the tone itself: the pad two octaves down, its lowest partials 25 to 33 Hz at 0.25; its swing halves an "
     "octave up, as a gated tone's does"},
    {1, "MODEL 6-OP FM III, PITCH ENV 0", 0.093,
     "the tone itself: each note starts four octaves down (8 Hz for note 48) and sweeps up to the note"},
    {1, "MODEL SWARM, TUNE 0", 0.060,
     "the tone itself: grains of saws two octaves down, drifting to 21 Hz; its swing halves an octave up"},
    {1, "MODEL FILT NOISE, HARMONICS 0", 0.094,
     "clocked noise through a low-pass: its spectrum reaches DC"},
    {1, "MODEL PARTICLES, HARMONICS 1", 0.088,
     "the tone itself: the spread tunes the resonators up to four octaves below the note (9 Hz for note 48), "
     "and the output's low-pass at the note passes those"},
    {1, "MODEL PARTICLES, TUNE 0", 0.085,
     "the tone itself: two octaves down the resonators spread to 16 Hz"},
    {1, "MODEL PARTICLES, PITCH ENV 0", 0.297,
     "the tone itself: each strike tunes the resonators four octaves and more down (4 Hz for note 48)"},
    {1, "MODEL ANALOG KICK, OUT/AUX 1", 0.066,
     "the synthetic kick's body stands on its own envelope (its wave 0.6 below the middle, 0.3 of its "
     "amplitude added): an envelope played as audio, the push of the hit"},

    // Voice 2
    {2, "SHAPE CLOCKED NSE", 0.068, "sample-and-hold noise clocked at eight times the note: flat from DC up"},

    // Voice 3

    // Voice 4

    // Voice 5
    {5, "RAMP MODE AD", 0.057, "an envelope played as audio: one unipolar rise and fall a note"},
    {5, "RAMP MODE AR", 0.50, "an envelope played as audio: a step up at the note, down at its release"},

    // Voice 6

    // Voice 7

    // Voice 8
};

// The models of the sweep below: every choice's every value, and each of
// the resonator's models at each polyphony.
std::vector<Model> SweptModels(const AudioEngine& engine, int v) {
  std::vector<Model> models = Models(engine, v);
  const int polyphony = FindParamIndexByName(engine.rack(), v, "POLYPHONY");
  const int resonator = FindParamIndexByName(engine.rack(), v, "RESONATOR");
  if (polyphony < 0 || resonator < 0) return models;
  const ParamDescriptor& poly = engine.engine(v)->ParamTable()[polyphony];
  const ParamDescriptor& model = engine.engine(v)->ParamTable()[resonator];
  for (int m = 0; m < model.choice_count; ++m) {
    for (int p = 0; p < poly.choice_count; ++p) {
      models.push_back({std::string(model.choices[m]) + " POLYPHONY " + poly.choices[p],
                        {{resonator, Choice(m, model.choice_count)}, {polyphony, Choice(p, poly.choice_count)}}});
    }
  }
  return models;
}

// Each model as it comes, and with each of the voice's knobs turned all the
// way down and all the way up, the others at their defaults: "MODEL" and
// "MODEL, KNOB 0" or "MODEL, KNOB 1".
std::vector<Model> SweptCases(const AudioEngine& engine, int v) {
  std::vector<Model> cases;
  const Engine& e = *engine.engine(v);
  for (const Model& model : SweptModels(engine, v)) {
    cases.push_back(model);
    for (int p = 0; p < e.ParamCount(); ++p) {
      const ParamDescriptor& d = e.ParamTable()[p];
      if (d.kind == ParamKind::Choice) continue;
      for (int end : {0, 1}) {
        Model turned = model;
        turned.name += std::string(", ") + d.name + " " + std::to_string(end);
        turned.params.emplace_back(p, static_cast<float>(end));
        cases.push_back(std::move(turned));
      }
    }
  }
  return cases;
}

// A phrase and its tail through the whole voice, low-passed at 10 Hz: what
// a note adds below the audio band, swung by a gate or an envelope over an
// offset, or by an excitation that carries DC. On a rack and a thread of its
// own, whose random word starts afresh: what a case swings is its own,
// whatever ran before.
double Swing(int v, const Model& model) {
  double swing = 0.0;
  std::thread([&] {
    auto rack = std::make_unique<Rack>();
    float* params = rack->project->voices[v].params;
    for (const auto& [p, value] : model.params) params[p] = value;
    int source = -1;
    const double input = rack->engine.engine(v)->ModSourceVoice(params, &source) ? testing::NoteHz(48) : 0.0;
    std::vector<float> l, r;
    rack->Render(v, 0.5, l, r, input);  // what runs between notes has settled
    for (int note : {48, 60, 72, 55}) {
      rack->engine.NoteOn(v, model.lanes ? model.lanes : note, true, 0.8f);
      rack->Render(v, 0.5, l, r, input);
      rack->engine.ReleaseVoice(v);
    }
    rack->Render(v, 1.0, l, r, input);
    swing = std::max(testing::SubsonicSwing(l, kSampleRate), testing::SubsonicSwing(r, kSampleRate));
  }).join();
  return swing;
}

TEST_P(EveryModel, SwingsNothingBelowTheAudioBand) {
  const int v = GetParam();
  const auto rack = std::make_unique<Rack>();  // for the models' names
  for (const Model& model : SweptCases(rack->engine, v)) {
    double limit = 0.03;
    for (const Kept& kept : kKept) {
      if (kept.voice == v + 1 && model.name == kept.name) limit = 1.5 * kept.swing;
    }
    EXPECT_LT(Swing(v, model), limit) << model.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Voices, EveryModel, ::testing::Range(0, kVoiceCount),
                         [](const ::testing::TestParamInfo<int>& v) {
                           return "Voice" + std::to_string(v.param + 1);
                         });

TEST(VoiceDc, DrumHitsLeaveNothingBehind) {
  auto rack = std::make_unique<Rack>();
  const Engine& drums = *rack->engine.engine(kDrumVoice);
  for (int lane = 0; lane < drums.LaneCount(); ++lane) {
    std::vector<float> l, r;
    rack->engine.NoteOn(kDrumVoice, 1 << lane, true, 1.0f);
    rack->Render(kDrumVoice, 3.0, l, r);
    EXPECT_LT(std::fabs(Offset(l, Samples(2.0), l.size())), 2e-4) << drums.LaneName(lane);
    EXPECT_LT(std::fabs(l.back()), 2e-4) << drums.LaneName(lane);
  }
}

// The kick through the voice against the bare engine: the same low end.
TEST(VoiceDc, KickKeepsItsLowEnd) {
  auto rack = std::make_unique<Rack>();
  std::vector<float> voice, unused;
  rack->engine.NoteOn(kDrumVoice, kKickHit, true, 1.0f);
  rack->Render(kDrumVoice, 0.5, voice, unused);

  testing::EngineProbe probe(kDefaultEngineFactories[kDrumVoice]());
  for (int p = 0; p < kMaxVoiceParams; ++p) probe.params[p] = rack->project->voices[kDrumVoice].params[p];
  probe.NoteOn(kKickHit, 1.0f);
  const std::vector<float> bare = probe.Capture(voice.size(), 60.0f);

  auto low_end = [](const std::vector<float>& x) {
    const std::vector<double> s = testing::Spectrum(x);
    const double bin_hz = kSampleRate / (2.0 * static_cast<double>(s.size()));
    double energy = 0.0;
    for (size_t k = 1; k * bin_hz < 120.0; ++k) energy += s[k] * s[k];
    return 10.0 * std::log10(energy);
  };
  EXPECT_NEAR(low_end(voice), low_end(bare), 0.5);
  EXPECT_NEAR(testing::PeakDb(voice), testing::PeakDb(bare), 0.5);
}

// The amp envelope opens and closes a shape whose mean sits well off zero.
TEST(VoiceDc, SubSquareNoteMakesNoThump) {
  auto rack = std::make_unique<Rack>();
  const int v = 1;
  const int shape = FindParamIndexByName(rack->engine.rack(), v, "SHAPE");
  rack->project->voices[v].params[shape] = Choice(5, 47);
  ASSERT_EQ(rack->engine.engine(v)->ModelText(rack->project->voices[v].params), "SUB SQR");
  for (int note : {48, 60}) {
    std::vector<float> l, r;
    rack->Render(v, 0.5, l, r);  // the shape runs between notes too
    rack->engine.NoteOn(v, note, true, 1.0f);
    rack->Render(v, 0.5, l, r);
    rack->engine.ReleaseVoice(v);
    rack->Render(v, 1.0, l, r);
    EXPECT_GT(testing::PeakDb(l), -12.0) << note;
    EXPECT_LT(testing::SubsonicSwing(l, kSampleRate), 0.03) << note;
  }
}

TEST(VoiceDc, DemoMixAndStemsCarryNoOffset) {
  auto project = std::make_unique<Project>();
  Settings settings;
  AudioEngine engine(project.get(), &settings);
  project->LoadDemo(engine.rack());
  engine.Start(0);
  engine.HandleEvent({EngineEventType::Play, 0, 0, 0, 0});
  std::vector<float> mix[2], stems[2][kVoiceCount];
  float left[kBlockFrames], right[kBlockFrames];
  for (size_t done = 0; done < Samples(32.0); done += kBlockFrames) {
    engine.RenderBlock(left, right);
    mix[0].insert(mix[0].end(), left, left + kBlockFrames);
    mix[1].insert(mix[1].end(), right, right + kBlockFrames);
    for (int side = 0; side < 2; ++side)
      for (int v = 0; v < kVoiceCount; ++v)
        stems[side][v].insert(stems[side][v].end(), engine.stems[side][v], engine.stems[side][v] + kBlockFrames);
  }
  for (int side = 0; side < 2; ++side) {
    EXPECT_GT(testing::RmsDb(mix[side]), -30.0);
    EXPECT_LT(std::fabs(Mean(mix[side])), 0.002) << "mix side " << side;
    for (int v = 0; v < kVoiceCount; ++v)
      EXPECT_LT(std::fabs(Mean(stems[side][v])), 0.002) << "voice " << v + 1 << " side " << side;
  }
}

}  // namespace
}  // namespace talv
