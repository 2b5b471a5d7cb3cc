#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "core/audio_engine.h"
#include "core/project_format.h"
#include "dsp/denormals.h"

namespace {

struct Model {
  std::string label;
  float value;  // of the voice's first parameter
};

// The models of a voice: each label of a first parameter that is a choice,
// else each distinct model text along the first parameter's range.
std::vector<Model> ModelsOf(const talv::Engine& engine, const talv::VoiceParams& defaults) {
  const talv::ParamDescriptor& first = engine.ParamTable()[0];
  std::vector<Model> models;
  if (first.kind == talv::ParamKind::Choice && first.choice_count > 1) {
    for (int i = 0; i < first.choice_count; ++i)
      models.push_back({first.choices[i], static_cast<float>(i) / (first.choice_count - 1)});
    return models;
  }
  float params[talv::kMaxVoiceParams];
  std::copy(std::begin(defaults.params), std::end(defaults.params), params);
  for (int i = 0; i <= 64; ++i) {
    params[0] = static_cast<float>(i) / 64.0f;
    std::string text = engine.ModelText(params);
    if (models.empty() || models.back().label != text) models.push_back({text, params[0]});
  }
  return models;
}

std::string NameOf(const std::string& label) {
  std::string name;
  for (char c : label) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '+' || c == '-' || c == '.';
    if (keep)
      name += c;
    else if (!name.empty() && name.back() != '_')
      name += '_';
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

// A model played again with one of its knobs swept by an LFO, so that it
// moves every slice: what following a moving control costs, beside the
// figures of the knob held still.
struct Moving {
  int voice;  // 1 to 8
  const char* model;
  const char* knob;
};
constexpr Moving kMoving[] = {{1, "WAVE TERRAIN", "TIMBRE"}};
// A sine of 1.9 Hz swinging the knob a quarter of its range either way.
constexpr float kMovingRate = 0.6f;
constexpr float kMovingDepth = 0.5f;

struct Times {
  std::vector<double> wall, cpu;  // per block, in microseconds
};

// Voice v alone for `blocks` blocks after a warm-up, a note every quarter
// second.
[[gnu::noinline]] Times PlayVoice(talv::AudioEngine& engine, int v, int blocks) {
  constexpr int kNoteEvery = talv::kSampleRate / 4 / talv::kBlockFrames;
  const bool drums = engine.engine(v)->IsDrumKit();
  Times times;
  times.wall.reserve(blocks);
  times.cpu.reserve(blocks);
  for (int b = -20; b < blocks; ++b) {
    if (b % kNoteEvery == 0) engine.NoteOn(v, drums ? 15 : 48 + (b / kNoteEvery) % 24, true, 0.8f);
    if (b % kNoteEvery == kNoteEvery / 2) engine.NoteOff(v, -1, true);
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = ThreadCpuMicros();
    engine.RenderVoice(v);
    const double cpu = ThreadCpuMicros() - cpu_start;
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    if (b >= 0) {
      times.wall.push_back(took.count());
      times.cpu.push_back(cpu);
    }
  }
  return times;
}

void Print(const std::string& name, const Times& t) {
  std::printf("voice_us_p50_%s %.2f us\n", name.c_str(), Percentile(t.wall, 0.5));
  std::printf("voice_us_p99_%s %.2f us\n", name.c_str(), Percentile(t.wall, 0.99));
  std::printf("voice_cpu_us_p50_%s %.2f us\n", name.c_str(), Percentile(t.cpu, 0.5));
  std::printf("voice_cpu_us_p99_%s %.2f us\n", name.c_str(), Percentile(t.cpu, 0.99));
  std::fflush(stdout);
}

}  // namespace

// talviren_bench voices [seconds [voice]]: each voice and model alone, the
// wall and CPU time of one 192-frame block with a note every quarter second.
int BenchVoices(int argc, char** argv) {
  double seconds = 2.0;
  double voice = 0.0;
  if (argc > 1 && !PositiveNumber(argv[1], &seconds)) return 2;
  if (argc > 2 && (!PositiveNumber(argv[2], &voice) || voice > talv::kVoiceCount)) return 2;
  const int only = static_cast<int>(voice);
  dsp::FlushDenormals();
  const int blocks = std::max(10, static_cast<int>(seconds * talv::kSampleRate / talv::kBlockFrames));
  auto project = std::make_unique<talv::Project>();
  talv::Settings settings;
  talv::AudioEngine engine(project.get(), &settings);
  project->Reset(engine.rack());
  for (int v = 0; v < talv::kVoiceCount; ++v) {
    if (only && v != only - 1) continue;
    const talv::VoiceParams defaults = project->voices[v];
    for (const Model& model : ModelsOf(*engine.engine(v), defaults)) {
      project->voices[v] = defaults;
      project->voices[v].params[0] = model.value;
      const std::string name = std::to_string(v + 1) + "_" + NameOf(model.label);
      Print(name, PlayVoice(engine, v, blocks));
      for (const Moving& m : kMoving) {
        const int knob = talv::FindParamIndexByName(engine.rack(), v, m.knob);
        if (m.voice != v + 1 || model.label != m.model || knob < 0) continue;
        talv::LfoSettings& lfo = project->voices[v].lfos[0];
        lfo.target = static_cast<int16_t>(knob);
        lfo.rate = kMovingRate;
        lfo.depth = kMovingDepth;
        Print(name + "_" + NameOf(m.knob) + "_moving", PlayVoice(engine, v, blocks));
      }
    }
  }
  return 0;
}
