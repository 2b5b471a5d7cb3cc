#pragma once
#include <atomic>

#include "core/audio_engine.h"
#include "core/engine.h"

namespace talv::testing {

// A minimal engine for driving the audio engine: DC, impulse, ramp or sine
// output, counting its calls and noting what each hit played with.
class TestEngine : public Engine {
 public:
  enum Output { kDc, kImpulse, kRamp, kSilence, kSine };

  const char* DisplayName() const override { return "TEST"; }
  const char* Subtitle() const override { return "TEST ENGINE"; }
  const char* Description() const override { return "TEST\nENGINE"; }
  std::pair<uint32_t, const char*> ColourAndTag() const override { return {0x808080, "test"}; }
  int ParamCount() const override { return param_count; }
  const ParamDescriptor* ParamTable() const override;
  void Init() override { ++init_calls; }
  void NoteOn(int note, float velocity) override {
    if (note_on_calls < kHits) {
      note_on_slices[note_on_calls] = render_calls;
      note_on_notes[note_on_calls] = note;
    }
    ++note_on_calls;
    last_note = note;
    last_velocity = velocity;
  }
  void NoteOff() override { ++note_off_calls; }
  void Render(const float* params, float* l, float* r, int frames, float pitch) override;
  bool DefaultAmpEnvelope() const override { return default_amp_envelope; }
  bool IsDrumKit() const override { return drum_kit; }
  std::string ModelText(const float*) const override { return "TEST"; }
  bool ModSourceVoice(const float*, int* voice) override {
    if (mod_source < -100) return false;
    *voice = mod_source;
    return true;
  }
  void SetExternalInput(const float* left, const float*, int) override {
    ++external_calls;
    external_first = left[0];
  }

  Output output = kDc;
  float level = 0.5f;
  int param_count = 9;
  bool default_amp_envelope = false;
  bool drum_kit = false;
  int mod_source = -1000;
  int init_calls = 0, note_on_calls = 0, note_off_calls = 0, render_calls = 0, external_calls = 0;
  int last_note = -1;
  float last_velocity = 0.0f, last_pitch = 0.0f, external_first = 0.0f;
  float last_params[25] = {};
  float sine_hz = 1000.0f;
  double sine_phase = 0.0;
  // Per note-on (the first kHits): the slice (count of renders before it) at
  // which it arrived, its note, and parameter `watched_param` as the first
  // render after it saw it.
  static constexpr int kHits = 256;
  int note_on_slices[kHits] = {};
  int note_on_notes[kHits] = {};
  int watched_param = 0;
  float hit_values[kHits] = {};
  int valued_hits = 0;
};

// Factories that hand out TestEngines; Last(v) is voice v's engine of the
// AudioEngine built most recently.
extern const EngineFactory kTestFactories[8];
TestEngine* Last(int voice);

// Project + settings + engine on test engines, reset and ready (no workers).
// Other factories (the program's own) leave test_engines null.
struct TestRig {
  explicit TestRig(int workers = 0, const EngineFactory factories[8] = kTestFactories);
  Project project;
  Settings settings;
  AudioEngine engine;
  TestEngine* voice(int v) { return test_engines[v]; }
  void Render(int blocks = 1);
  float left[kBlockFrames] = {};
  float right[kBlockFrames] = {};
  TestEngine* test_engines[8];
};

}  // namespace talv::testing
