// What every model of voice 1 owes a listener: pitch, level, finiteness,
// silence after the gate closes, no click on a model change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "vornel_rig.h"

namespace talv::testing {
namespace {

struct ModelCase {
  int model;
  const char* label;
  bool pitched;
  // Settings under which the note's fundamental is measured (DRONE).
  std::vector<Setting> tuning;
  // The chord models' oscillators run at 0.998 of the note by design.
  double detune = 1.0;
  // Away from TIMBRE ENV's centre CHIPTUNE bypasses the gate and shapes its
  // notes by its own envelope.
  bool gated = true;
  // Whether a note ends within a second once the gate closes; the models
  // that shape their own notes ring on as their own envelopes say.
  bool closes = true;
};

void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.label; }

const std::vector<ModelCase>& Models() {
  static const std::vector<ModelCase> models = {
      {kClassicVcf, "CLASSIC VCF", true, {{"TIMBRE", 1.0f}}},
      {kPhaseDist, "PHASE DIST", true, {}},
      {kVirtualAnalog, "VIRTUAL ANLG", true, {}},
      {kWaveshaper, "WAVESHAPER", true, {}},
      {kWaveTerrain, "WAVE TERRAIN", true, {}},
      {kAdditive, "ADDITIVE", true, {{"TIMBRE", 0.0f}}},
      {kWavetable, "WAVETABLE", true, {}},
      {kTwoOpFm, "2-OP FM", true, {{"TIMBRE", 0.0f}}},
      {kFormantGrain, "FORMANT GRAIN", true, {{"HARMONICS", 0.0f}}},
      {kSwarm, "SWARM", true, {{"HARMONICS", 0.0f}, {"MORPH", 1.0f}}},
      {kChords, "CHORDS", true, {{"HARMONICS", 0.0f}, {"TIMBRE", 0.2f}, {"MORPH", 0.0f}}, 0.998},
      {kStringMachine, "STRING MACH", true, {{"HARMONICS", 0.0f}, {"TIMBRE", 0.5f}}, 0.998},
      {kChiptune, "CHIPTUNE", true, {{"HARMONICS", 0.0f}, {"TIMBRE", 0.2f}}, 1.0, false},
      {kFiltNoise, "FILT NOISE", false, {}},
      {kParticles, "PARTICLES", false, {}},
      // Tuned in their own tests, at the settings where they are harmonic.
      {kSixOpI, "6-OP FM I", false, {}, 1.0, true, false},
      {kSixOpII, "6-OP FM II", false, {}, 1.0, true, false},
      {kSixOpIII, "6-OP FM III", false, {}, 1.0, true, false},
      {kSpeech, "SPEECH", false, {}, 1.0, true, false},
      {kInharmString, "INHARM STRING", false, {}, 1.0, true, false},
      {kModal, "MODAL", false, {}, 1.0, true, false},
      {kAnalogKick, "ANALOG KICK", false, {}, 1.0, true, false},
      {kAnalogSnare, "ANALOG SNARE", false, {}, 1.0, true, false},
      {kAnalogHat, "ANALOG HAT", false, {}, 1.0, true, false},
  };
  return models;
}

std::vector<ModelCase> PitchedModels() {
  std::vector<ModelCase> pitched;
  for (const ModelCase& m : Models())
    if (m.pitched) pitched.push_back(m);
  return pitched;
}

std::string CaseName(const ::testing::TestParamInfo<ModelCase>& model) {
  std::string name;
  for (const char* p = model.param.label; *p; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

std::string Label(int model) {
  for (const ModelCase& m : Models())
    if (m.model == model) return m.label;
  return "?";
}

class VornelModels : public ::testing::TestWithParam<ModelCase> {};
class VornelTuning : public ::testing::TestWithParam<ModelCase> {};

TEST_P(VornelTuning, InTuneOverTheKeyboard) {
  const ModelCase& c = GetParam();
  for (int note = 24; note <= 96; note += 6) {
    VornelRig rig(c.model, true);
    for (const Setting& s : c.tuning) rig.Set(s.name, s.value);
    rig.Main(4800, static_cast<float>(note));
    const std::vector<float> x = rig.Main(note < 48 ? 96000 : 48000, static_cast<float>(note));
    const double expected = VornelHz(note) * c.detune;
    EXPECT_NEAR(Cents(PitchNear(x, kRate, expected), expected), 0.0, 3.0) << c.label << " note " << note;
  }
}

TEST_P(VornelModels, AudibleAtDefaults) {
  VornelRig rig(GetParam().model);
  rig.NoteOn();
  EXPECT_GT(PeakDb(rig.Main(24000, 60.0f)), -30.0) << GetParam().label;
}

TEST_P(VornelModels, FiniteAtEveryParameterCorner) {
  const ModelCase& c = GetParam();
  const int count = VornelRig().probe().engine().ParamCount();
  auto run = [&](const std::vector<std::pair<int, float>>& values, float note, const std::string& what) {
    VornelRig rig(c.model);
    for (const auto& [param, value] : values) rig.probe().params[param] = value;
    std::vector<float> out;
    rig.NoteOn(1.0f);
    rig.Render(4800, note, &out);
    rig.NoteOn(0.0f);
    rig.Render(4800, note, &out);
    EXPECT_TRUE(AllFinite(out)) << c.label << " " << what;
    EXPECT_LE(PeakDb(out), 0.01) << c.label << " " << what;
  };
  for (float v : {0.0f, 0.5f, 1.0f}) {
    std::vector<std::pair<int, float>> all;
    for (int p = 1; p < count; ++p) all.push_back({p, v});
    for (float note : {0.0f, 60.0f, 127.0f}) run(all, note, "all at " + std::to_string(v) + " note " + std::to_string(note));
  }
  for (int p = 1; p < count; ++p)
    for (float v : {0.0f, 1.0f}) run({{p, v}}, 60.0f, "parameter " + std::to_string(p) + " at " + std::to_string(v));
}

TEST_P(VornelModels, SilentWithinASecondOfNoteOffWhenTheNoteCloses) {
  if (!GetParam().closes) return;
  VornelRig rig(GetParam().model);
  rig.Set("LPG DECAY", 0.2f);
  if (!GetParam().gated) rig.Set("TIMBRE ENV", 0.2f);
  rig.NoteOn();
  rig.Main(4800, 60.0f);
  rig.NoteOff();
  const std::vector<float> x = rig.Main(96000, 60.0f);
  EXPECT_LT(PeakDb(x, 48000), -60.0) << GetParam().label;
}

// At its centre, and next to it where knob steps, locks and LFOs land, the
// timbre envelope stands still: the gate must end CHIPTUNE's notes.
TEST(VornelChiptune, CentredTimbreEnvelopeLeavesTheNoteToTheGate) {
  for (float centre : {0.5f, 0.4999998f, 0.50000006f, 0.4997f, 0.5003f}) {
    VornelRig rig(kChiptune);
    rig.Set("TIMBRE ENV", centre);
    rig.NoteOn();
    std::vector<float> x = rig.Main(96000, 60.0f);
    rig.NoteOff();
    rig.Render(96000, 60.0f, &x);
    EXPECT_LT(SecondsUntilBelow(x, kRate, -60.0), 3.0) << centre;
  }
}

TEST_P(VornelModels, ModelChangesMidNoteDoNotClick) {
  const ModelCase& from = GetParam();
  // The loudest the model gets over two notes from their start, gate open.
  auto note_peak = [](int model) {
    VornelRig rig(model);
    rig.Set("LPG DECAY", 1.0f);
    std::vector<float> x;
    for (int note = 0; note < 2; ++note) {
      rig.NoteOn();
      rig.Render(14400, 48.0f, &x);
    }
    return PeakDb(x);
  };
  const double from_peak = note_peak(from.model);
  for (const ModelCase& to : Models()) {
    if (to.model == from.model) continue;
    VornelRig rig(from.model);
    rig.Set("LPG DECAY", 1.0f);
    rig.NoteOn();
    rig.Main(9600, 48.0f);
    rig.Model(to.model);
    const std::vector<float> after = rig.Main(4800, 48.0f);
    EXPECT_LE(PeakDb(after), std::max(from_peak, note_peak(to.model)) + 1.0)
        << from.label << " to " << Label(to.model) << ": " << from_peak << " " << note_peak(to.model);
  }
}

INSTANTIATE_TEST_SUITE_P(All, VornelModels, ::testing::ValuesIn(Models()), CaseName);
INSTANTIATE_TEST_SUITE_P(Pitched, VornelTuning, ::testing::ValuesIn(PitchedModels()), CaseName);

}  // namespace
}  // namespace talv::testing
