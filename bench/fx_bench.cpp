#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/bench.h"
#include "core/fx_params.h"
#include "core/fx_rack.h"
#include "dsp/denormals.h"

namespace {

constexpr int kBlock = 192;

// Send buses as a busy mix leaves them: a few detuned tones at send level
// with noise bursts on the off-beats, differing between the sends.
struct Sends {
  float bus[6][kBlock] = {};
  double t = 0.0;
  uint32_t seed = 1;

  void Fill() {
    for (int i = 0; i < kBlock; ++i, t += 1.0 / 48000.0) {
      const double beat = std::fmod(t * 2.0, 1.0);
      seed = seed * 1664525u + 1013904223u;
      const bool burst = beat > 0.5 && beat < 0.6;
      const float noise = burst ? static_cast<float>(seed >> 8) / 8388608.0f - 1.0f : 0.0f;
      for (int s = 0; s < 6; ++s) {
        const double hz = 110.0 * (1 + s % 3) * (1.0 + 0.003 * s);
        bus[s][i] = 0.15f * static_cast<float>(std::sin(2.0 * 3.141592653589793 * hz * t)) +
                    0.1f * noise;
      }
    }
  }
};

struct Times {
  std::vector<double> wall_us;  // per block
  std::vector<double> cpu_us;   // per block, the thread's CPU time
};

// One rack with all three sends busy and send A in `mode` (0..3); the times
// of each measured 192-frame block.
Times TimeRack(int mode, int blocks) {
  talv::FxSettings fx;
  for (int i = 0; i < talv::kGranularParamCount; ++i)
    fx.granular[i] = talv::GranularParamTable()[i].default_value;
  for (int i = 0; i < talv::kEchoParamCount; ++i)
    fx.echo[i] = talv::TapeEchoParamTable()[i].default_value;
  for (int i = 0; i < talv::kReverbParamCount; ++i)
    fx.reverb[i] = talv::ReverbParamTable()[i].default_value;
  constexpr int kMode = 9, kDensity = 3;
  fx.granular[kMode] = static_cast<float>(mode) / 3.0f;
  fx.granular[kDensity] = 0.9f;  // many grains: the costly end of GRANULAR

  auto rack = std::make_unique<talv::FxRack>();
  rack->Init();
  auto sends = std::make_unique<Sends>();
  float left[kBlock], right[kBlock];
  Times times;
  times.wall_us.reserve(static_cast<size_t>(blocks));
  times.cpu_us.reserve(static_cast<size_t>(blocks));
  for (int b = -500; b < blocks; ++b) {
    sends->Fill();
    std::fill(left, left + kBlock, 0.0f);
    std::fill(right, right + kBlock, 0.0f);
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = ThreadCpuMicros();
    rack->Process(fx, sends->bus[0], sends->bus[1], sends->bus[2], sends->bus[3], sends->bus[4],
                  sends->bus[5], 120.0f, left, right, kBlock);
    const double cpu = ThreadCpuMicros() - cpu_start;
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    if (b >= 0) {
      times.wall_us.push_back(took.count());
      times.cpu_us.push_back(cpu);
    }
  }
  return times;
}

// The rack renders the same blocks on every run: per block, the lesser CPU
// time of two runs is the block's own work, without the interrupts and
// migrations that land on one run's blocks at random (a burst of work shows
// in both runs, on the same block).
std::vector<double> WorkUs(const Times& one, const Times& other) {
  std::vector<double> work(one.cpu_us.size());
  for (size_t i = 0; i < work.size(); ++i) work[i] = std::min(one.cpu_us[i], other.cpu_us[i]);
  return work;
}

}  // namespace

// talviren_bench fx [blocks]: the rack's wall and CPU time per 192-frame
// block, with all three sends busy, for each mode of send A, and the work of
// each block taken from two identical runs; denormals are flushed as on the
// audio thread.
int BenchFx(int argc, char** argv) {
  double count = 20000.0;
  if (argc > 1 && !PositiveNumber(argv[1], &count)) return 2;
  const int blocks = std::max(100, static_cast<int>(count));
  dsp::FlushDenormals();
  const char* const kModes[] = {"granular", "stretch", "loop_delay", "spectral"};
  for (int mode = 0; mode < 4; ++mode) {
    const Times times = TimeRack(mode, blocks);
    const std::vector<double> work = WorkUs(times, TimeRack(mode, blocks));
    const struct {
      const char* name;
      const std::vector<double>& us;
    } kinds[] = {{"fx_block_us", times.wall_us}, {"fx_block_cpu_us", times.cpu_us}, {"fx_block_work_us", work}};
    for (const auto& kind : kinds) {
      std::printf("%s_p50_%s %.2f us\n", kind.name, kModes[mode], Percentile(kind.us, 0.5));
      std::printf("%s_p99_%s %.2f us\n", kind.name, kModes[mode], Percentile(kind.us, 0.99));
      std::printf("%s_max_%s %.2f us\n", kind.name, kModes[mode], Largest(kind.us));
    }
  }
  return 0;
}
