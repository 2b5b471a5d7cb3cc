#pragma once
#include "core/audio_engine.h"

// The project the benchmarks play: the built-in demo.
inline void LoadBenchProject(talv::Project& project, const talv::AudioEngine& engine) {
  project.Reset(engine.rack());
  project.LoadDemo(engine.rack());
}
