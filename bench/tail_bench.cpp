#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "bench/bench_rig.h"

namespace {

constexpr int kRuns = 3;  // each block's time is the least of these
// A mix that stays below this is under the 16-bit output's last bit.
constexpr double kInaudibleDb = -90.0;
// The stopped rack is cheap once a second costs at most this share of a
// playing block.
constexpr double kCheapShare = 0.10;

struct Run {
  std::vector<double> play_us;  // per block while playing
  std::vector<double> stop_us;  // per block after the stop
  std::vector<float> stop_peak;  // the mix's peak per block after the stop
  std::vector<int> awake;        // voices and sends awake per block after the stop
  std::vector<std::string> mask;
};

Run PlayAndStop(double play_seconds, double stopped_seconds) {
  Run run;
  Rig rig;
  rig.Load(nullptr);
  rig.Push(talv::EngineEventType::Play);
  for (int b = 0; b < play_seconds * kBlocksPerSecond; ++b) run.play_us.push_back(rig.Render());
  rig.Push(talv::EngineEventType::Stop);
  for (int b = 0; b < stopped_seconds * kBlocksPerSecond; ++b) {
    run.stop_us.push_back(rig.Render());
    float peak = 0.0f;
    for (int i = 0; i < talv::kBlockFrames; ++i)
      peak = std::max({peak, std::fabs(rig.left[i]), std::fabs(rig.right[i])});
    run.stop_peak.push_back(peak);
    int awake = 0;
    for (const talv::VoiceState& v : rig.engine->voices) awake += v.sleep.state == talv::Sleep::kAwake;
    for (int s = 0; s < 3; ++s) awake += !rig.engine->fx_rack.Asleep(s);
    run.awake.push_back(awake);
    std::string m;
    for (const talv::VoiceState& v : rig.engine->voices) m += v.sleep.state == talv::Sleep::kAwake ? '1' : '.';
    for (int s = 0; s < 3; ++s) m += !rig.engine->fx_rack.Asleep(s) ? 'A' + s : '.';
    run.mask.push_back(m);
  }
  return run;
}

double Db(double x) { return 20.0 * std::log10(std::max(x, 1e-12)); }

}  // namespace

// talviren_bench tail [play seconds [stopped seconds]]: the demo with no
// workers played for a while (8 s) and stopped (40 s); per second after the
// stop the mix's peak and the p50 CPU time per block, against the playing
// p50; when the mix stays inaudible and when the rack has become cheap.
int BenchTail(int argc, char** argv) {
  double play = 8.0, stopped = 40.0;
  if (argc > 1 && !PositiveNumber(argv[1], &play)) return 2;
  if (argc > 2 && !PositiveNumber(argv[2], &stopped)) return 2;
  Run best = PlayAndStop(play, stopped);
  for (int r = 1; r < kRuns; ++r) {
    const Run run = PlayAndStop(play, stopped);
    for (size_t b = 0; b < best.play_us.size(); ++b) best.play_us[b] = std::min(best.play_us[b], run.play_us[b]);
    for (size_t b = 0; b < best.stop_us.size(); ++b) best.stop_us[b] = std::min(best.stop_us[b], run.stop_us[b]);
  }
  const double playing = Percentile(best.play_us, 0.5);
  std::printf("tail_play_cpu_us_p50 %.1f us\n", playing);
  const int per_second = static_cast<int>(kBlocksPerSecond);
  const int seconds = static_cast<int>(best.stop_us.size()) / per_second;
  int quiet_from = seconds, cheap_from = seconds;
  for (int s = seconds - 1; s >= 0; --s) {
    const auto from = best.stop_peak.begin() + s * per_second;
    if (Db(*std::max_element(from, from + per_second)) >= kInaudibleDb) break;
    quiet_from = s;
  }
  for (int s = 0; s < seconds; ++s) {
    const auto from = best.stop_us.begin() + s * per_second;
    const double us = Percentile(std::vector<double>(from, from + per_second), 0.5);
    const auto peak = best.stop_peak.begin() + s * per_second;
    const auto awake = best.awake.begin() + s * per_second;
    std::printf("tail_%02ds_mix_peak %.1f dBFS\n", s, Db(*std::max_element(peak, peak + per_second)));
    std::printf("tail_%02ds_cpu_us_p50 %.1f us\n", s, us);
    std::printf("tail_%02ds_share %.1f %%\n", s, 100.0 * us / playing);
    std::printf("tail_%02ds_awake %d parts %s\n", s, *(awake + per_second - 1), best.mask[s * per_second + per_second - 1].c_str());
  }
  for (int s = seconds - 1; s >= 0; --s) {
    const auto from = best.stop_us.begin() + s * per_second;
    if (Percentile(std::vector<double>(from, from + per_second), 0.5) > kCheapShare * playing) break;
    cheap_from = s;
  }
  std::printf("tail_inaudible_from %d s\n", quiet_from);
  std::printf("tail_cheap_from %d s\n", cheap_from);
  std::printf("tail_cheap_after_inaudible %d s\n", cheap_from - quiet_from);
  return 0;
}
