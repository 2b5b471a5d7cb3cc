/*
 * Times the project parser on a project filled to the limit. The project is built and serialized
 * once, outside the timing, and the same text is then parsed five times into one reused object.
 * The fastest run is printed, and a failed parse ends the benchmark with status 1.
 */
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/bench.h"
#include "core/engine_info.h"
#include "core/project_format.h"

namespace {

// The largest project the format holds: every step of every pattern on, with
// a lock on every parameter slot.
void FillMaximal(talv::Project& project) {
  for (auto& pattern : project.patterns) {
    for (auto& track : pattern.tracks) {
      track.length = 64;
      for (int s = 0; s < talv::kMaxSteps; ++s) {
        talv::Step& step = track.steps[s];
        step.on = 1;
        // Values vary by step within fixed bounds: notes run from 36 to 83, micro from -11 to 11,
        // so step 22 gives 11 and step 23 starts again at -11.
        step.note = static_cast<uint8_t>(36 + s % 48);
        step.micro = static_cast<int8_t>(s % 23 - 11);
        for (int i = 0; i < talv::kMaxVoiceParams; ++i)
          step.locks[i] = static_cast<talv::ParamLock>((s * 977 + i * 2621) % 65535);
      }
    }
  }
}

}  // namespace

int BenchParse(int, char**) {
  auto project = std::make_unique<talv::Project>();
  const talv::RackInfo& rack = talv::DefaultRack();
  project->Reset(rack);
  FillMaximal(*project);
  const std::string text = talv::SerializeProject(*project, rack);

  auto parsed = std::make_unique<talv::Project>();
  double best_ms = 1e30;
  for (int run = 0; run < 5; ++run) {
    const auto start = std::chrono::steady_clock::now();
    if (!talv::ParseProject(text, *parsed, rack)) {
      std::fprintf(stderr, "parse failed\n");
      return 1;
    }
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    best_ms = std::min(best_ms, took.count());
  }
  std::printf("parse_max_project_ms %.2f ms\n", best_ms);
  return 0;
}
