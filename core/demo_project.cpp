/*
 * Writes a built-in demo piece into a project from the constant tables below. LoadDemo resets the
 * project first, then lays the voice settings, the steps of the first pattern and a few granular
 * settings over the defaults. Parameters and locks are named in the tables and looked up in the
 * given rack at load time, so the tables do not depend on the order of an engine's parameters. A
 * parameter or lock whose name is not found is skipped and the rest still loads.
 */
#include "core/demo_project.h"

#include <cstring>

#include "core/engine_info.h"
#include "core/fx_params.h"
#include "core/project_format.h"

namespace talv {
namespace {

// A null name marks an unused slot: the shorter lists in the tables are filled up with zeros, and
// the loader skips those entries.
struct NamedValue {
  const char* name;
  float value;
};

// With set false the loader leaves the voice's first LFO as Reset made it. The target is the long
// name of a parameter of the same voice.
struct DemoLfo {
  bool set;
  LfoShape shape;
  bool sync;
  float rate;
  float depth;
  const char* target;
};

// A null choice_name means that no choice parameter is changed. At most six further values fit in
// params.
struct DemoVoice {
  const char* choice_name;
  const char* choice_label;
  NamedValue params[6];
  DemoLfo lfo1;
  MixerStrip mixer;
};

constexpr DemoLfo kNoLfo = {false, LfoShape::Sine, false, 0.0f, 0.0f, nullptr};

// Mixer columns: level, pan, send A, send B, send C (the defaults where the
// piece changes nothing).
constexpr DemoVoice kDemoVoices[kVoiceCount] = {
    {"MODEL", "CLASSIC VCF",
     {{"HARMONICS", 0.35f}, {"TIMBRE", 0.45f}, {"MORPH", 0.6f}, {"LPG DECAY", 0.42f},
      {"LPG COLOUR", 0.3f}, {"TIMBRE ENV", 0.75f}},
     {true, LfoShape::Tri, true, 0.5f, 0.35f, "MORPH"},
     {0.72f, 0.5f, 0.0f, 0.0f, 0.05f}},
    {"SHAPE", "SAW SWARM",
     {{"TIMBRE", 0.4f}, {"COLOR", 0.6f}, {"DECAY", 0.35f}, {"SUSTAIN", 0.0f}, {"RELEASE", 0.35f}},
     kNoLfo,
     {0.55f, 0.35f, 0.0f, 0.45f, 0.2f}},
    {"RESONATOR", "SYMPATHETIC",
     {{"STRUCTURE", 0.35f}, {"BRIGHTNESS", 0.6f}, {"DAMPING", 0.6f}},
     {true, LfoShape::Sine, false, 0.25f, 0.4f, "POSITION"},
     {0.6f, 0.65f, 0.35f, 0.0f, 0.3f}},
    {"RESONATOR", "MODAL",
     {{"BOW", 0.55f}, {"BLOW", 0.2f}, {"STRIKE", 0.15f}, {"GEOMETRY", 0.45f}, {"SPACE", 0.6f},
      {"DAMPING", 0.6f}},
     {true, LfoShape::Smooth, false, 0.2f, 0.25f, "GEOMETRY"},
     {0.5f, 0.5f, 0.0f, 0.0f, 0.35f}},
    {nullptr, nullptr, {{"DECAY", 0.3f}, {"SUSTAIN", 0.0f}}, kNoLfo, {0.4f, 0.25f, 0.0f, 0.3f, 0.15f}},
    {"MOD SOURCE", "VOICE 1", {}, {true, LfoShape::Tri, false, 0.15f, 0.3f, "ALGORITHM"},
     {0.45f, 0.6f, 0.0f, 0.2f, 0.15f}},
    {nullptr, nullptr, {}, kNoLfo, {0.8f, 0.5f, 0.0f, 0.0f, 0.08f}},
    {nullptr, nullptr, {{"PARTIAL PLUCK", 0.6f}}, kNoLfo, {0.4f, 0.75f, 0.2f, 0.0f, 0.15f}},
};

// The track and step are used as indices without a check, and note, velocity and length are
// narrowed to a byte, so the table must keep them in range. A null lock_name means the step locks
// nothing.
struct DemoStep {
  int track;
  int step;
  int note;  // a lane mask on the drum track
  int velocity;
  int length;
  const char* lock_name;
  ParamLock lock;
};

// On track 6 a note is a bit mask: 3 has the two lowest bits set, so steps 4 and 12 hit two lanes
// at once.
constexpr DemoStep kDemoSteps[] = {
    {0, 0, 36, 120, 2, nullptr, 0},   {0, 3, 36, 90, 2, nullptr, 0},
    {0, 6, 48, 90, 2, "TIMBRE", 55703}, {0, 8, 39, 90, 2, nullptr, 0},
    {0, 11, 36, 90, 2, nullptr, 0},   {0, 13, 43, 90, 2, "MORPH", 9830},
    {0, 15, 41, 90, 2, nullptr, 0},
    {1, 4, 67, 90, 2, nullptr, 0},    {1, 10, 70, 80, 2, nullptr, 0},
    {1, 14, 72, 70, 2, nullptr, 0},
    {2, 2, 60, 100, 3, nullptr, 0},   {2, 7, 63, 80, 3, nullptr, 0},
    {2, 11, 67, 90, 3, nullptr, 0},
    {3, 0, 48, 90, 60, nullptr, 0},
    {4, 7, 79, 70, 2, nullptr, 0},    {4, 15, 82, 60, 2, nullptr, 0},
    {5, 0, 60, 90, 14, nullptr, 0},   {5, 8, 63, 80, 14, nullptr, 0},
    {6, 0, 1, 110, 4, nullptr, 0},    {6, 1, 4, 110, 4, nullptr, 0},
    {6, 3, 4, 110, 4, nullptr, 0},    {6, 4, 3, 110, 4, nullptr, 0},
    {6, 5, 4, 110, 4, nullptr, 0},    {6, 7, 4, 110, 4, nullptr, 0},
    {6, 8, 1, 110, 4, nullptr, 0},    {6, 9, 4, 110, 4, nullptr, 0},
    {6, 11, 4, 110, 4, nullptr, 0},   {6, 12, 3, 110, 4, nullptr, 0},
    {6, 13, 4, 110, 4, nullptr, 0},   {6, 14, 8, 80, 4, nullptr, 0},
    {6, 15, 4, 110, 4, "HAT DECAY", 62257},
    {7, 8, 55, 80, 6, nullptr, 0},
};

// Granular parameters not named here keep the values that Reset gave them.
constexpr NamedValue kDemoGranular[] = {{"SIZE", 0.55f}, {"DENSITY", 0.62f}, {"TEXTURE", 0.6f}};

}  // namespace

// The value is stored as given, without clamping, so the caller must pass it in the parameter's
// own knob scale.
void SetParamByName(Project& project, const RackInfo& rack, int voice, std::string_view name,
                    float value) {
  const int index = FindParamIndexByName(rack, voice, name);
  if (index >= 0) project.voices[voice].params[index] = value;
}

// Label j of n is stored as j / (n - 1), the value that reads back as index j. "VOICE 1" is entry
// 4 of the 12 MOD SOURCE labels, so it is stored as 4/11, and floor(11 * 4/11 + 0.5) gives 4
// again.
void SetChoiceParamByName(Project& project, const RackInfo& rack, int voice,
                          std::string_view name, std::string_view label) {
  const int index = FindParamIndexByName(rack, voice, name);
  if (index < 0) return;
  const ParamDescriptor* d = rack.Descriptor(voice, index);
  if (!d->choices || d->choice_count < 1) return;
  for (int j = 0; j < d->choice_count; ++j) {
    // The null check must come first, because a string_view cannot be compared with a null
    // pointer. A lone choice is stored as 0, which avoids dividing by zero.
    if (d->choices[j] && label == d->choices[j])
      project.voices[voice].params[index] =
          d->choice_count > 1 ? static_cast<float>(j) / static_cast<float>(d->choice_count - 1) : 0.0f;
  }
}

void Project::LoadDemo(const RackInfo& rack) {
  Reset(rack);
  // Clearing the whole array leaves no bytes of a longer earlier name behind the terminator. The
  // copy needs 12 bytes, the terminator included.
  std::memset(name, 0, sizeof name);
  std::strcpy(name, "FIRST LIGHT");
  bpm = 112.0f;
  swing = 0.56f;
  for (int v = 0; v < kVoiceCount; ++v) {
    const DemoVoice& demo = kDemoVoices[v];
    if (demo.choice_name) SetChoiceParamByName(*this, rack, v, demo.choice_name, demo.choice_label);
    for (const NamedValue& p : demo.params)
      if (p.name) SetParamByName(*this, rack, v, p.name, p.value);
    if (demo.lfo1.set) {
      LfoSettings& lfo = voices[v].lfos[0];
      lfo.shape = static_cast<uint8_t>(demo.lfo1.shape);
      lfo.sync = demo.lfo1.sync;
      lfo.retrigger = 0;
      lfo.rate = demo.lfo1.rate;
      lfo.depth = demo.lfo1.depth;
      lfo.phase = 0.0f;
      // The LFO keeps an index, not a name, so it is only right for the rack passed in here.
      lfo.target = static_cast<int16_t>(FindParamIndexByName(rack, v, demo.lfo1.target));
    }
    mixer[v] = demo.mixer;
  }
  for (const DemoStep& d : kDemoSteps) {
    Step& step = patterns[0].tracks[d.track].steps[d.step];
    step.on = 1;
    step.note = static_cast<uint8_t>(d.note);
    step.velocity = static_cast<uint8_t>(d.velocity);
    step.length = static_cast<uint8_t>(d.length);
    if (d.lock_name) {
      // Locks are stored by parameter index within the voice, and the track number doubles as the
      // voice number for the lookup.
      const int index = FindParamIndexByName(rack, d.track, d.lock_name);
      if (index >= 0) step.locks[index] = d.lock;
    }
  }
  const ParamDescriptor* granular = GranularParamTable();
  for (const NamedValue& p : kDemoGranular) {
    for (int i = 0; i < kGranularParamCount; ++i) {
      // The position in the descriptor table is also the position in fx.granular, so a match gives
      // the slot to write.
      if (std::strcmp(granular[i].name, p.name) == 0) {
        fx.granular[i] = p.value;
        break;
      }
    }
  }
}

}  // namespace talv
