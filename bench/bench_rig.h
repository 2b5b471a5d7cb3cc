#pragma once
#include <memory>
#include <string>

#include "bench/bench.h"
#include "bench/bench_project.h"
#include "core/audio_engine.h"
#include "core/project_format.h"

constexpr double kBlocksPerSecond = talv::kSampleRate / static_cast<double>(talv::kBlockFrames);

// An engine on 0 workers with its project, rendering block by block.
struct Rig {
  std::unique_ptr<talv::Project> project = std::make_unique<talv::Project>();
  talv::Settings settings;
  std::unique_ptr<talv::AudioEngine> engine;
  float left[talv::kBlockFrames] = {};
  float right[talv::kBlockFrames] = {};

  // The project from `text`, or the demo when it is null.
  bool Load(const std::string* text) {
    engine = std::make_unique<talv::AudioEngine>(project.get(), &settings);
    engine->Start(0);
    if (!text) {
      LoadBenchProject(*project, *engine);
      return true;
    }
    return talv::ParseProject(*text, *project, engine->rack());
  }
  void Push(talv::EngineEventType type) { engine->events.Push({type, 0, 0, 0, 0}); }
  // Plays for a while and stops, so that the measured blocks do not count
  // the first touches of the engines' memory; the next Play starts over.
  void WarmUp() {
    Push(talv::EngineEventType::Play);
    for (int b = 0; b < 2 * kBlocksPerSecond; ++b) Render();
    Push(talv::EngineEventType::Stop);
  }
  // The block's CPU time.
  double Render() {
    const double start = ThreadCpuMicros();
    engine->RenderBlock(left, right);
    return ThreadCpuMicros() - start;
  }
};
