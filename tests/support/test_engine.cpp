/*
 * Generates simple test signals and records what the audio engine hands over. Each factory stores
 * the engine it builds in a slot of g_last, where Last finds it and TestRig collects it once its
 * AudioEngine exists. The slots are shared by all rigs, so a later rig replaces their contents.
 */
#include "support/test_engine.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace talv::testing {
namespace {

// The table's length limits param_count to 18.
const ParamDescriptor kParams[18] = {
    {"P0", "P0", ParamKind::Percent, 0.1f, 0, nullptr},  {"P1", "P1", ParamKind::Percent, 0.2f, 0, nullptr},
    {"P2", "P2", ParamKind::Percent, 0.3f, 0, nullptr},  {"P3", "P3", ParamKind::Percent, 0.4f, 0, nullptr},
    {"P4", "P4", ParamKind::Percent, 0.5f, 0, nullptr},  {"P5", "P5", ParamKind::Percent, 0.6f, 0, nullptr},
    {"P6", "P6", ParamKind::Percent, 0.7f, 0, nullptr},  {"P7", "P7", ParamKind::Percent, 0.8f, 0, nullptr},
    {"P8", "P8", ParamKind::Percent, 0.9f, 0, nullptr},  {"P9", "P9", ParamKind::Percent, 0.5f, 0, nullptr},
    {"P10", "P10", ParamKind::Percent, 0.5f, 0, nullptr}, {"P11", "P11", ParamKind::Percent, 0.5f, 0, nullptr},
    {"P12", "P12", ParamKind::Percent, 0.5f, 0, nullptr}, {"P13", "P13", ParamKind::Percent, 0.5f, 0, nullptr},
    {"P14", "P14", ParamKind::Percent, 0.5f, 0, nullptr}, {"P15", "P15", ParamKind::Percent, 0.5f, 0, nullptr},
    {"P16", "P16", ParamKind::Percent, 0.5f, 0, nullptr}, {"P17", "P17", ParamKind::Percent, 0.5f, 0, nullptr},
};

TestEngine* g_last[8];

// Make takes no argument, so the template index tells it which voice's slot to fill.
template <int V>
Engine* Make() {
  g_last[V] = new TestEngine();
  return g_last[V];
}

}  // namespace

const ParamDescriptor* TestEngine::ParamTable() const { return kParams; }

void TestEngine::Render(const float* params, float* l, float* r, int frames, float pitch) {
  ++render_calls;
  last_pitch = pitch;
  // The caller's array must hold param_count + 7 values; 18 + 7 just fills last_params.
  std::memcpy(last_params, params, sizeof(float) * (param_count + 7));
  // Catches up on hits since the previous render: three notes before one render all get this
  // render's value.
  for (; valued_hits < note_on_calls && valued_hits < kHits; ++valued_hits)
    hit_values[valued_hits] = params[watched_param];
  for (int i = 0; i < frames; ++i) {
    float v = 0.0f;
    switch (output) {
      case kDc: v = level; break;
      // render_calls is already incremented, so 1 means the engine's first render.
      case kImpulse: v = (render_calls == 1 && i == 0) ? level : 0.0f; break;
      case kRamp: v = level * static_cast<float>(i) / frames; break;
      case kSilence: break;
      case kSine:
        v = level * static_cast<float>(std::sin(2.0 * std::numbers::pi * sine_phase));
        sine_phase += sine_hz / 48000.0;
        // The phase counts cycles and carries over between renders; wrapping it to [0, 1) keeps
        // its precision.
        sine_phase -= std::floor(sine_phase);
        break;
    }
    l[i] = v;
    r[i] = v;
  }
}

const EngineFactory kTestFactories[8] = {Make<0>, Make<1>, Make<2>, Make<3>,
                                         Make<4>, Make<5>, Make<6>, Make<7>};

TestEngine* Last(int voice) { return g_last[voice]; }

TestRig::TestRig(int workers, const EngineFactory factories[8])
    : engine(&project, &settings, factories) {
  // Read after `engine` is constructed, and kept per rig so that a later rig does not change them.
  for (int v = 0; v < 8; ++v) test_engines[v] = factories == kTestFactories ? Last(v) : nullptr;
  // The project is reset from the rack before the engine starts.
  project.Reset(engine.rack());
  engine.Start(workers);
}

void TestRig::Render(int blocks) {
  for (int b = 0; b < blocks; ++b) engine.RenderBlock(left, right);
}

}  // namespace talv::testing
