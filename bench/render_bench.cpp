#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/bench.h"
#include "bench/bench_project.h"
#include "core/audio_engine.h"

namespace {

struct Run {
  double realtime_factor;
  std::vector<double> block_us;
};

Run RenderFor(double seconds, int workers) {
  auto project = std::make_unique<talv::Project>();
  talv::Settings settings;
  talv::AudioEngine engine(project.get(), &settings);
  LoadBenchProject(*project, engine);
  engine.Start(workers);
  engine.events.Push({talv::EngineEventType::Play, 0, 0, 0, 0});
  const int blocks = static_cast<int>(seconds * 48000.0 / talv::kBlockFrames);
  Run run;
  run.block_us.reserve(blocks);
  float left[talv::kBlockFrames], right[talv::kBlockFrames];
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  for (int b = 0; b < blocks; ++b) {
    const auto t0 = Clock::now();
    engine.RenderBlock(left, right);
    run.block_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  run.realtime_factor = blocks * talv::kBlockFrames / 48000.0 / wall;
  std::sort(run.block_us.begin(), run.block_us.end());
  return run;
}

double Percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0.0;
  return sorted[std::min(sorted.size() - 1, static_cast<size_t>(p * (sorted.size() - 1) + 0.5))];
}

}  // namespace

int BenchRender(int argc, char** argv) {
  double seconds = 30.0;
  if (argc > 1 && !PositiveNumber(argv[1], &seconds)) return 2;
  const Run solo = RenderFor(seconds, 0);
  const Run pooled = RenderFor(seconds, 3);
  std::printf("realtime_factor_0w %.2f x\n", solo.realtime_factor);
  std::printf("realtime_factor_3w %.2f x\n", pooled.realtime_factor);
  std::printf("block_us_p50 %.1f us\n", Percentile(pooled.block_us, 0.5));
  std::printf("block_us_p99 %.1f us\n", Percentile(pooled.block_us, 0.99));
  std::printf("block_us_max %.1f us\n", pooled.block_us.empty() ? 0.0 : pooled.block_us.back());
  std::printf("block_us_p99_0w %.1f us\n", Percentile(solo.block_us, 0.99));
  return 0;
}
