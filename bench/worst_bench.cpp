#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "bench/bench_rig.h"
#include "core/audio_engine.h"
#include "core/project_format.h"

namespace {

constexpr int kRuns = 3;     // each figure is the best of these
constexpr int kThreads = 4;  // the audio thread and three workers
constexpr int kJobs = talv::AudioEngine::kJobCount;
// After this long stopped the demo's echo and reverb tails lie below the
// steady floor that its voices leave.
constexpr int kTailSeconds = 30;

// Each job's CPU time in the block being rendered: the voices, then the
// rack's work beside them.
struct JobClock {
  double started = 0.0;
  double us[kJobs] = {};

  static void Probe(void* context, int job, bool start) {
    auto* self = static_cast<JobClock*>(context);
    const double now = ThreadCpuMicros();
    if (start)
      self->started = now;
    else
      self->us[job] = now - self->started;
  }
};

// CPU time of one reading of the thread's clock. A job's time carries about
// one reading, and the block one for each of the probe calls.
double ClockCost() {
  std::vector<double> batches;
  for (int b = 0; b < 9; ++b) {
    const double start = ThreadCpuMicros();
    for (int i = 0; i < 200; ++i) ThreadCpuMicros();
    batches.push_back((ThreadCpuMicros() - start) / 201.0);
  }
  return Percentile(batches, 0.5);
}

// When the last job ends if the threads take the jobs in order, each going to
// the thread that is free first, as the pool's claims hand them out.
double Makespan(const double* job_us) {
  double free_at[kThreads] = {};
  for (int k = 0; k < kJobs; ++k) *std::min_element(free_at, free_at + kThreads) += job_us[k];
  return *std::max_element(free_at, free_at + kThreads);
}

// Named figures of one run, in the order they are printed.
using Figures = std::vector<std::pair<std::string, double>>;

// Waits until `deadline` on the monotonic clock, then moves it on by one
// block's share of real time.
void AwaitDeadline(timespec& deadline) {
  constexpr long kBlockNanos = static_cast<long>(talv::kBlockFrames * 1000000000LL / talv::kSampleRate);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {}
  deadline.tv_nsec += kBlockNanos;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_nsec -= 1000000000L;
    ++deadline.tv_sec;
  }
}

// The project playing from its start (after a warm-up), the CPU time of each
// block: back to back, or `paced` like the device plays it, each block
// waiting for its deadline (caches and predictors go cold in between).
Figures PlayCpu(const std::string* text, int blocks, const char* prefix, bool with_tail,
                bool paced = false) {
  Figures f;
  Rig rig;
  if (!rig.Load(text)) return f;
  rig.WarmUp();
  rig.Push(talv::EngineEventType::Play);
  std::vector<double> us;
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  for (int b = 0; b < blocks; ++b) {
    if (paced) AwaitDeadline(deadline);
    us.push_back(rig.Render());
  }
  const std::string name = prefix;
  const std::string tag = paced ? "_0w_paced" : "_0w";
  f.emplace_back(name + "_cpu_us_p50" + tag, Percentile(us, 0.5));
  if (with_tail) {
    f.emplace_back(name + "_cpu_us_p99" + tag, Percentile(us, 0.99));
    f.emplace_back(name + "_cpu_us_max" + tag, Largest(us));
  }
  return f;
}

// The project playing with its jobs timed one by one: the critical path on
// four threads is the serial part plus the jobs' makespan.
Figures PlayPath(const std::string& text, int blocks, double clock_cost) {
  Figures f;
  Rig rig;
  if (!rig.Load(&text)) return f;
  rig.WarmUp();
  JobClock clock;
  rig.engine->job_probe = JobClock::Probe;
  rig.engine->job_probe_context = &clock;
  rig.Push(talv::EngineEventType::Play);
  std::vector<double> path, serial;
  std::vector<double> voice[talv::kVoiceCount], rack;
  for (int b = 0; b < blocks; ++b) {
    const double block = rig.Render();
    double jobs[kJobs];
    double measured = 0.0;
    for (int k = 0; k < kJobs; ++k) {
      measured += clock.us[k];
      jobs[k] = std::max(0.0, clock.us[k] - clock_cost);
      if (k < talv::kVoiceCount)
        voice[talv::AudioEngine::kJobOrder[k]].push_back(jobs[k]);
      else
        rack.push_back(jobs[k]);
    }
    serial.push_back(std::max(0.0, block - measured - kJobs * clock_cost));
    path.push_back(serial.back() + Makespan(jobs));
  }
  f.emplace_back("worst_path_us_p50_3w", Percentile(path, 0.5));
  f.emplace_back("worst_path_us_p99_3w", Percentile(path, 0.99));
  f.emplace_back("worst_path_us_max_3w", Largest(path));
  f.emplace_back("worst_serial_us_p50", Percentile(serial, 0.5));
  f.emplace_back("worst_serial_us_p99", Percentile(serial, 0.99));
  f.emplace_back("worst_rack_work_us_p50", Percentile(rack, 0.5));
  f.emplace_back("worst_rack_work_us_p99", Percentile(rack, 0.99));
  for (int v = 0; v < talv::kVoiceCount; ++v) {
    f.emplace_back("worst_voice" + std::to_string(v + 1) + "_us_p50", Percentile(voice[v], 0.5));
    f.emplace_back("worst_voice" + std::to_string(v + 1) + "_us_p99", Percentile(voice[v], 0.99));
  }
  return f;
}

// The demo stopped after a while of playing, once its tails have died.
Figures Idle(int blocks) {
  Figures f;
  Rig rig;
  rig.Load(nullptr);
  rig.Push(talv::EngineEventType::Play);
  for (int b = 0; b < 4 * kBlocksPerSecond; ++b) rig.Render();
  rig.Push(talv::EngineEventType::Stop);
  for (int b = 0; b < kTailSeconds * kBlocksPerSecond; ++b) rig.Render();
  std::vector<double> us;
  for (int b = 0; b < blocks; ++b) us.push_back(rig.Render());
  f.emplace_back("idle_cpu_us_p50", Percentile(us, 0.5));
  return f;
}

// Kept out of line so that callgrind can count these blocks alone
// (--toggle-collect).
[[gnu::noinline]] void CountedBlocks(Rig& rig, int blocks) {
  for (int b = 0; b < blocks; ++b) rig.engine->RenderBlock(rig.left, rig.right);
}

// The project text from `path`; empty when it cannot be read.
std::string ReadProject(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  if (file.is_open()) text << file.rdbuf();
  return text.str();
}

void KeepBest(Figures& best, const Figures& run) {
  for (const auto& [name, value] : run) {
    auto it =
        std::find_if(best.begin(), best.end(), [&](const auto& b) { return b.first == name; });
    if (it == best.end())
      best.emplace_back(name, value);
    else
      it->second = std::min(it->second, value);
  }
}

}  // namespace

// talviren_bench worst [seconds [project file]]: the committed worst-case
// project (or the given one) playing with no workers, by the CPU time of each
// block, back to back and paced like real time (for a quarter of the
// seconds); its critical path on four threads from each job's own CPU time;
// the demo playing (back to back and paced), and stopped with its tails
// gone. Best of three runs.
int BenchWorst(int argc, char** argv) {
  double seconds = 20.0;
  if (argc > 1 && !PositiveNumber(argv[1], &seconds)) return 2;
  const std::string path = argc > 2 ? argv[2] : TALV_SOURCE_DIR "/bench/worst_case.tvn";
  const std::string project = ReadProject(path);
  if (Rig check; !check.Load(&project)) {
    std::fprintf(stderr, "worst: cannot read the project %s\n", path.c_str());
    return 1;
  }
  const int blocks = std::max(10, static_cast<int>(seconds * kBlocksPerSecond));
  // Paced runs take their time in real time: a quarter as long.
  const int paced_blocks = std::max(10, blocks / 4);
  const double clock_cost = ClockCost();
  Figures best;
  for (int run = 0; run < kRuns; ++run) {
    KeepBest(best, PlayCpu(&project, blocks, "worst", true));
    KeepBest(best, PlayPath(project, blocks, clock_cost));
    KeepBest(best, PlayCpu(nullptr, blocks, "demo", false));
    KeepBest(best, Idle(blocks));
    KeepBest(best, PlayCpu(&project, paced_blocks, "worst", true, true));
    KeepBest(best, PlayCpu(nullptr, paced_blocks, "demo", false, true));
  }
  for (const auto& [name, value] : best) std::printf("%s %.1f us\n", name.c_str(), value);
  return 0;
}

// talviren_bench count [blocks [project file | stopped]]: the worst-case
// project (or the given one) with no workers, warmed up as above, then
// playing `blocks` blocks (500) inside CountedBlocks for an instruction count
// (bench/worst_instructions.sh); "stopped" counts the demo instead, played
// for 8 s and stopped for 40 s, its tails gone.
int BenchCount(int argc, char** argv) {
  double blocks = 500.0;
  if (argc > 1 && !PositiveNumber(argv[1], &blocks)) return 2;
  const std::string path = argc > 2 ? argv[2] : TALV_SOURCE_DIR "/bench/worst_case.tvn";
  Rig rig;
  if (path == "stopped") {
    rig.Load(nullptr);
    rig.Push(talv::EngineEventType::Play);
    for (int b = 0; b < 8 * kBlocksPerSecond; ++b) rig.Render();
    rig.Push(talv::EngineEventType::Stop);
    for (int b = 0; b < 40 * kBlocksPerSecond; ++b) rig.Render();
  } else {
    const std::string project = ReadProject(path);
    if (!rig.Load(&project)) {
      std::fprintf(stderr, "count: cannot read the project %s\n", path.c_str());
      return 1;
    }
    rig.WarmUp();
    rig.Push(talv::EngineEventType::Play);
  }
  CountedBlocks(rig, static_cast<int>(blocks));
  std::printf("counted_blocks %d\n", static_cast<int>(blocks));
  return 0;
}
