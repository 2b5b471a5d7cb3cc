/*
 * Loads the demo project and checks what it leaves in the project data: pattern steps and locks,
 * voice parameters, LFOs, mixer strips and effect settings. Most tests build their own DemoRack,
 * which loads the demo against a real engine's rack, then read the project directly or through
 * helpers that find a parameter by name. One test loads the same demo through a test rig whose
 * engines lack most of those names, to show that a failed lookup costs one setting and not the
 * load. The last test calls the by-name choice setter directly.
 */
#include "core/demo_project.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/audio_engine.h"
#include "core/fx_params.h"
#include "core/project_format.h"
#include "support/test_engine.h"

namespace talv {
namespace {

// The demo is loaded in the constructor body because LoadDemo needs the rack, which exists only
// once the engine member has been built.
struct DemoRack {
  DemoRack() : project(std::make_unique<Project>()), engine(project.get(), &settings) {
    project->LoadDemo(engine.rack());
  }
  // The index is checked with EXPECT because gtest's ASSERT macros cannot be used in a function
  // that returns a value. After a failed lookup the -1 guard keeps the array from being read at a
  // negative index, and the test carries on.
  float Param(int voice, const char* name) const {
    const int index = FindParamIndexByName(engine.rack(), voice, name);
    EXPECT_GE(index, 0) << "voice " << voice << " has no " << name;
    return index < 0 ? -1.0f : project->voices[voice].params[index];
  }
  // Turns the stored number back into its choice text through the parameter's descriptor, so tests
  // can compare labels instead of raw fractions.
  std::string Label(int voice, const char* name) const {
    const int index = FindParamIndexByName(engine.rack(), voice, name);
    EXPECT_GE(index, 0) << "voice " << voice << " has no " << name;
    return index < 0 ? "" : ChoiceLabel(*engine.GetParamDescriptor(voice, index), Param(voice, name));
  }
  // Looks at the first LFO only. A negative target means none is assigned and must not reach
  // GetParamDescriptor, so it gives an empty string.
  std::string TargetName(int voice) const {
    const int target = project->voices[voice].lfos[0].target;
    return target < 0 ? "" : engine.GetParamDescriptor(voice, target)->name;
  }

  // Member order matters: the engine is constructed with pointers to the project and the settings,
  // so both are declared before it. They are also destroyed after it.
  std::unique_ptr<Project> project;
  Settings settings;
  AudioEngine engine;
};

// Counts the whole step array of each track, whatever the track's length. A nonzero flag adds
// exactly one.
int StepsOn(const Pattern& pattern) {
  int on = 0;
  for (const Track& track : pattern.tracks)
    for (const Step& step : track.steps) on += step.on ? 1 : 0;
  return on;
}

TEST(DemoProject, PatternZeroHoldsThePieceTheOthersAreEmpty) {
  DemoRack rack;
  const Project& p = *rack.project;
  EXPECT_STREQ(p.name, "FIRST LIGHT");
  EXPECT_EQ(p.bpm, 112.0f);
  EXPECT_EQ(p.swing, 0.56f);
  EXPECT_EQ(StepsOn(p.patterns[0]), 32);
  // These add up to the 32 steps checked above (7+3+3+1+2+2+13+1), so a step moved to another
  // track fails here even though the total still holds.
  const int per_track[8] = {7, 3, 3, 1, 2, 2, 13, 1};
  for (int t = 0; t < kVoiceCount; ++t) {
    int on = 0;
    for (const Step& s : p.patterns[0].tracks[t].steps) on += s.on ? 1 : 0;
    EXPECT_EQ(on, per_track[t]) << "track " << t;
  }
  for (int i = 1; i < kPatternCount; ++i) {
    for (int t = 0; t < kVoiceCount; ++t) {
      const Track& track = p.patterns[i].tracks[t];
      EXPECT_EQ(track.length, 16);
      EXPECT_EQ(track.speed, 2);
      for (const Step& s : track.steps) {
        EXPECT_EQ(s.on, 0);
        for (ParamLock lock : s.locks) EXPECT_EQ(lock, kNoLock);
      }
    }
  }
}

TEST(DemoProject, VoicesFollowTheTablesByNameAndLabel) {
  DemoRack rack;
  EXPECT_EQ(rack.Label(0, "MODEL"), "CLASSIC VCF");
  EXPECT_EQ(rack.Label(1, "SHAPE"), "SAW SWARM");
  EXPECT_EQ(rack.Label(2, "RESONATOR"), "SYMPATHETIC");
  EXPECT_EQ(rack.Label(3, "RESONATOR"), "MODAL");
  EXPECT_EQ(rack.Label(5, "MOD SOURCE"), "VOICE 1");
  const struct {
    int voice;
    const char* name;
    float value;
  } params[] = {
      {0, "HARMONICS", 0.35f}, {0, "TIMBRE", 0.45f},    {0, "MORPH", 0.6f},     {0, "LPG DECAY", 0.42f},
      {0, "LPG COLOUR", 0.3f}, {0, "TIMBRE ENV", 0.75f}, {1, "TIMBRE", 0.4f},    {1, "COLOR", 0.6f},
      {1, "DECAY", 0.35f},     {1, "SUSTAIN", 0.0f},     {1, "RELEASE", 0.35f},  {2, "STRUCTURE", 0.35f},
      {2, "BRIGHTNESS", 0.6f}, {2, "DAMPING", 0.6f},     {3, "BOW", 0.55f},      {3, "BLOW", 0.2f},
      {3, "STRIKE", 0.15f},    {3, "GEOMETRY", 0.45f},   {3, "SPACE", 0.6f},     {3, "DAMPING", 0.6f},
      {4, "DECAY", 0.3f},      {4, "SUSTAIN", 0.0f},     {7, "PARTIAL PLUCK", 0.6f},
  };
  // Exact float equality is intended: the value must be stored as the same float, with no
  // rescaling or rounding on the way.
  for (const auto& c : params) EXPECT_EQ(rack.Param(c.voice, c.name), c.value) << c.voice << " " << c.name;
  // Untouched parameters keep the reset values.
  const int tune = FindParamIndexByName(rack.engine.rack(), 0, "TUNE");
  // ASSERT stops the test here, since the next line uses the index to read an array.
  ASSERT_GE(tune, 0);
  EXPECT_EQ(rack.project->voices[0].params[tune], rack.engine.GetParamDescriptor(0, tune)->default_value);

  const struct {
    int voice;
    LfoShape shape;
    bool sync;
    float rate, depth;
    const char* target;
  } lfos[] = {{0, LfoShape::Tri, true, 0.5f, 0.35f, "MORPH"},
              {2, LfoShape::Sine, false, 0.25f, 0.4f, "POSITION"},
              {3, LfoShape::Smooth, false, 0.2f, 0.25f, "GEOMETRY"},
              {5, LfoShape::Tri, false, 0.15f, 0.3f, "ALGORITHM"}};
  for (const auto& c : lfos) {
    const LfoSettings& lfo = rack.project->voices[c.voice].lfos[0];
    EXPECT_EQ(lfo.shape, static_cast<uint8_t>(c.shape)) << c.voice;
    EXPECT_EQ(lfo.sync, c.sync) << c.voice;
    EXPECT_EQ(lfo.retrigger, 0) << c.voice;
    EXPECT_EQ(lfo.rate, c.rate) << c.voice;
    EXPECT_EQ(lfo.depth, c.depth) << c.voice;
    EXPECT_EQ(lfo.phase, 0.0f) << c.voice;
    // The target is stored as a parameter index, so it is compared by the name found in the
    // voice's descriptor. The expectation then survives a reordering of parameters.
    EXPECT_EQ(rack.TargetName(c.voice), c.target) << c.voice;
  }
  EXPECT_EQ(rack.project->voices[1].lfos[0].target, -1);
  // Voice 0's LFO is synced, so its rate of 0.5 reads as a note division.
  EXPECT_EQ(LfoRateText(rack.project->voices[0].lfos[0]), "1/4");

  const float mixer[8][5] = {{0.72f, 0.5f, 0, 0, 0.05f},   {0.55f, 0.35f, 0, 0.45f, 0.2f},
                             {0.6f, 0.65f, 0.35f, 0, 0.3f}, {0.5f, 0.5f, 0, 0, 0.35f},
                             {0.4f, 0.25f, 0, 0.3f, 0.15f}, {0.45f, 0.6f, 0, 0.2f, 0.15f},
                             {0.8f, 0.5f, 0, 0, 0.08f},     {0.4f, 0.75f, 0.2f, 0, 0.15f}};
  for (int v = 0; v < kVoiceCount; ++v) {
    const MixerStrip& m = rack.project->mixer[v];
    const float got[5] = {m.level, m.pan, m.send_a, m.send_b, m.send_c};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(got[i], mixer[v][i]) << "voice " << v << " field " << i;
    EXPECT_EQ(m.mute + m.solo, 0);
  }
  const float granular[kGranularParamCount] = {0.3f, 0.55f, 0.5f, 0.62f, 0.6f, 1.0f,
                                               0.6f, 0.2f,  0.3f, 0.0f,  0.0f, 0.0f};
  for (int i = 0; i < kGranularParamCount; ++i) {
    // Only entries 1, 3 and 4 (0.55, 0.62 and 0.6) are compared with the array above. The others
    // must equal the defaults in the parameter table.
    const bool set = i == 1 || i == 3 || i == 4;
    EXPECT_EQ(rack.project->fx.granular[i], set ? granular[i] : GranularParamTable()[i].default_value) << i;
  }
}

TEST(DemoProject, StepsAndLocks) {
  DemoRack rack;
  const Track* tracks = rack.project->patterns[0].tracks;
  const Step& timbre = tracks[0].steps[6];
  EXPECT_EQ(timbre.note, 48);
  EXPECT_EQ(timbre.length, 2);
  // Locks are indexed like the voice's parameters but hold integers, so the stored integer is
  // compared.
  EXPECT_EQ(timbre.locks[FindParamIndexByName(rack.engine.rack(), 0, "TIMBRE")], 55703);
  EXPECT_EQ(tracks[0].steps[13].locks[FindParamIndexByName(rack.engine.rack(), 0, "MORPH")], 9830);
  EXPECT_EQ(tracks[0].steps[0].velocity, 120);
  EXPECT_EQ(tracks[3].steps[0].length, 60);
  EXPECT_EQ(tracks[5].steps[8].length, 14);
  EXPECT_EQ(tracks[7].steps[8].note, 55);
  EXPECT_EQ(tracks[7].steps[8].length, 6);
  const Step& hat = tracks[6].steps[15];
  EXPECT_EQ(hat.note, 4);
  EXPECT_EQ(hat.velocity, 110);
  EXPECT_EQ(hat.locks[FindParamIndexByName(rack.engine.rack(), 6, "HAT DECAY")], 62257);
  EXPECT_EQ(tracks[6].steps[14].note, 8);
  EXPECT_EQ(tracks[6].steps[14].velocity, 80);
  EXPECT_EQ(tracks[6].steps[4].note, 3);
  EXPECT_EQ(tracks[6].steps[4].length, 4);
  int locks = 0;
  for (const Track& track : rack.project->patterns[0].tracks)
    for (const Step& s : track.steps)
      for (ParamLock l : s.locks) locks += l != kNoLock;
  // The three locks checked one by one above are the only ones in the pattern.
  EXPECT_EQ(locks, 3);
}

TEST(DemoProject, MissingNamesSkipOnlyTheirSetting) {
  // The test engines know none of the engines' own names, only the common ones.
  testing::TestRig rig;
  rig.project.LoadDemo(rig.engine.rack());
  EXPECT_STREQ(rig.project.name, "FIRST LIGHT");
  EXPECT_EQ(StepsOn(rig.project.patterns[0]), 32);
  // In the rig's engines the common parameters start at index 9.
  const int decay = 9 + kDecay, sustain = 9 + kSustain;
  EXPECT_EQ(rig.project.voices[1].params[decay], 0.35f);
  EXPECT_EQ(rig.project.voices[4].params[sustain], 0.0f);
  EXPECT_EQ(rig.project.voices[0].params[0], 0.1f);  // MODEL is unknown: default kept
  // The LFO's target name is not found, so it stays unassigned, while the depth beside it is still
  // written.
  EXPECT_EQ(rig.project.voices[0].lfos[0].target, -1);
  EXPECT_EQ(rig.project.voices[0].lfos[0].depth, 0.35f);
  // This is the step that carries the TIMBRE lock on the real engine. With the name unknown, the
  // lock must be dropped, not written to some other parameter.
  for (ParamLock l : rig.project.patterns[0].tracks[0].steps[6].locks) EXPECT_EQ(l, kNoLock);
  EXPECT_EQ(rig.project.mixer[6].level, 0.8f);
}

TEST(DemoProject, SetChoiceParamByName) {
  DemoRack rack;
  Project& p = *rack.project;
  SetChoiceParamByName(p, rack.engine.rack(), 5, "MOD SOURCE", "VOICE 8");
  EXPECT_EQ(rack.Label(5, "MOD SOURCE"), "VOICE 8");
  EXPECT_EQ(rack.Param(5, "MOD SOURCE"), 1.0f);
  SetChoiceParamByName(p, rack.engine.rack(), 5, "MOD SOURCE", "VOICE 9");
  SetChoiceParamByName(p, rack.engine.rack(), 5, "NO SUCH", "VOICE 1");
  // One check covers both calls above: an unknown label and an unknown parameter name each leave
  // the earlier 1.0 in place.
  EXPECT_EQ(rack.Param(5, "MOD SOURCE"), 1.0f);
  const float timbre = rack.Param(5, "TIMBRE");
  SetChoiceParamByName(p, rack.engine.rack(), 5, "TIMBRE", "SINE");  // not a choice parameter
  EXPECT_EQ(rack.Param(5, "TIMBRE"), timbre);
  SetChoiceParamByName(p, rack.engine.rack(), 0, "AMP ENVELOPE", "ADSR");
  EXPECT_EQ(rack.Param(0, "AMP ENVELOPE"), 1.0f);
}

}  // namespace
}  // namespace talv
