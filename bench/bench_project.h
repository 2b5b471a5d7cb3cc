#pragma once
#include "core/audio_engine.h"

// The project the benchmarks play: the default project for now.
inline void LoadBenchProject(talv::Project& project, const talv::AudioEngine& engine) {
  project.Reset(engine);
  for (int v = 0; v < talv::kVoiceCount; ++v)
    for (int s = 0; s < 16; s += 4) project.patterns[0].tracks[v].steps[s].on = 1;
}
