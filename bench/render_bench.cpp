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
  std::vector<double> wall_us;  // per block
  std::vector<double> cpu_us;   // per block, the rendering thread's own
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
  run.wall_us.reserve(blocks);
  run.cpu_us.reserve(blocks);
  float left[talv::kBlockFrames], right[talv::kBlockFrames];
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  for (int b = 0; b < blocks; ++b) {
    const auto t0 = Clock::now();
    const double c0 = ThreadCpuMicros();
    engine.RenderBlock(left, right);
    run.cpu_us.push_back(ThreadCpuMicros() - c0);
    run.wall_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  run.realtime_factor = blocks * talv::kBlockFrames / 48000.0 / wall;
  return run;
}

// Wall and CPU time of a run, p50, p99 and max, with the suffix.
void PrintBlocks(const Run& run, const char* suffix) {
  std::printf("block_us_p50%s %.1f us\n", suffix, Percentile(run.wall_us, 0.5));
  std::printf("block_us_p99%s %.1f us\n", suffix, Percentile(run.wall_us, 0.99));
  std::printf("block_us_max%s %.1f us\n", suffix, Largest(run.wall_us));
  std::printf("block_cpu_us_p50%s %.1f us\n", suffix, Percentile(run.cpu_us, 0.5));
  std::printf("block_cpu_us_p99%s %.1f us\n", suffix, Percentile(run.cpu_us, 0.99));
  std::printf("block_cpu_us_max%s %.1f us\n", suffix, Largest(run.cpu_us));
}

}  // namespace

// talviren_bench render [seconds]: the demo with no workers and with three,
// per block the wall time and the CPU time of the thread that renders (with
// workers, its own share: the jobs it takes and its waiting).
int BenchRender(int argc, char** argv) {
  double seconds = 30.0;
  if (argc > 1 && !PositiveNumber(argv[1], &seconds)) return 2;
  const Run solo = RenderFor(seconds, 0);
  const Run pooled = RenderFor(seconds, 3);
  std::printf("realtime_factor_0w %.2f x\n", solo.realtime_factor);
  std::printf("realtime_factor_3w %.2f x\n", pooled.realtime_factor);
  PrintBlocks(pooled, "");
  PrintBlocks(solo, "_0w");
  return 0;
}
