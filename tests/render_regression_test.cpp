// Every voice, the demo and send A sound as their committed fingerprints say:
// band levels over time, the voices' release tails included, compared within
// what float rounding moves (another order of a sum, another architecture's
// maths library) and below what a listener hears. A change meant to change
// the sound regenerates them with scripts/render_references.sh and says which
// renders moved and why.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "support/signal.h"
#include "tools/render_set.h"

namespace talv::testing {
namespace {

// Short renders, but long enough to hold the last note's release: under
// emulation the test costs twenty times its native time.
constexpr tools::RenderLengths kLengths{0.2, 0.6, 4.0, 2.0};

constexpr int kFrame = 2048;  // 43 ms
constexpr int kBins = kFrame / 2;
constexpr int kBands = 24;
constexpr int kRows = 40;  // at most: a voice's render has a row per frame, the demo's span several
constexpr int kFloorDb = -99;
// Cells this far below a render's loudest one, or near the floor, are left
// out of the comparison: there a tail's rounding is all that differs.
constexpr double kRangeDb = 60.0;
// What a listener hears: the whole level moving by this much (0.9 times the
// output is -0.92 dB), one band's level, or the cells scattered (their RMS
// difference: timbre, pitch, timing); and, wherever it falls in the render
// (a release, a tail), one row's level, or more than a few cells each moving
// by a clearly audible step. Rounding moves them far less, even where
// feedback makes a render wander: a change of one unit in the last place of
// every note's pitch and velocity moved no render's level by more than 0.08
// dB, no band by more than 1.3 dB, no row by more than 0.7 dB (0.5 of it the
// references' whole dB), and at most 0.6 % of a render's cells past 6 dB,
// where a noise's draws or a transient moved into the next row; the aarch64
// build moved no row by more than the whole dB's rounding.
constexpr double kLevelToleranceDb = 0.5;
constexpr double kBandToleranceDb = 1.5;
constexpr double kSpreadToleranceDb = 3.0;
constexpr double kRowToleranceDb = 2.0;
constexpr double kCellToleranceDb = 6.0;
constexpr double kMovedCellShare = 0.02;
// Cells this far below the loudest of their row are masked by it.
constexpr double kMaskedDb = 40.0;

std::string ReferencePath(int group) {
  std::string path = TALV_SOURCE_DIR "/tests/render_references/";
  path += tools::RenderGroupName(group);
  return path += ".txt";
}

// Geometric band edges in FFT bins from 23 Hz to 24 kHz, each band at least
// one bin wide.
std::vector<int> BandEdges() {
  std::vector<int> edges = {1};
  for (int b = 1; b <= kBands; ++b) {
    const int geometric = static_cast<int>(std::lround(std::pow(double{kBins}, double(b) / kBands)));
    edges.push_back(std::max(edges.back() + 1, geometric));
  }
  edges.back() = kBins;  // the bin at half the rate is left out with the one at 0 Hz
  return edges;
}

struct Print {
  std::string name;
  std::vector<double> levels;  // rows x kBands, dB of full scale
  double row_seconds = 0.0;  // known for a render, not for a reference
};

// The mean square of each band, both channels summed, over each row's frames
// (Hann-windowed; at most kRows rows a render), in dB of a full-scale square
// wave: a full-scale sine in one channel is -3 dB.
Print Fingerprint(const std::string& name, const std::vector<float>& left, const std::vector<float>& right) {
  static const std::vector<int> edges = BandEdges();
  const size_t frames = left.size() / kFrame, per_row = (frames + kRows - 1) / kRows;
  std::vector<double> window(kFrame);
  double window_power = 0.0;
  for (int i = 0; i < kFrame; ++i) {
    window[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / kFrame);
    window_power += window[i] * window[i];
  }
  Print print{name, {}, static_cast<double>(per_row * kFrame) / kSampleRate};
  std::vector<std::complex<double>> x(kFrame);
  std::vector<double> power(kBands);
  for (size_t row = 0; row < frames / std::max<size_t>(per_row, 1); ++row) {
    std::fill(power.begin(), power.end(), 0.0);
    for (size_t frame = row * per_row; frame < (row + 1) * per_row; ++frame) {
      // Left as the real and right as the imaginary part: one transform for both.
      const size_t start = frame * kFrame;
      for (int i = 0; i < kFrame; ++i) x[i] = {window[i] * left[start + i], window[i] * right[start + i]};
      Fft(x);
      for (int b = 0; b < kBands; ++b)
        for (int k = edges[b]; k < edges[b + 1]; ++k) power[b] += std::norm(x[k]) + std::norm(x[kFrame - k]);
    }
    for (int b = 0; b < kBands; ++b) {
      const double db = 10.0 * std::log10(power[b] / (per_row * kFrame * window_power) + 1e-30);
      print.levels.push_back(std::max(db, double{kFloorDb}));
    }
  }
  return print;
}

std::vector<Print> ReadReferences(const std::string& path) {
  std::vector<Print> prints;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] != '-' && !std::isdigit(static_cast<unsigned char>(line[0]))) {
      prints.push_back({line, {}});
    } else if (!prints.empty()) {
      std::istringstream row(line);
      for (double v; row >> v;) prints.back().levels.push_back(v);
    }
  }
  return prints;
}

bool WriteReferences(const std::string& path, const std::string& group, const std::vector<Print>& prints) {
  std::ofstream out(path);
  out << "# " << group << ": each render's band levels in whole dB of full scale (floor " << kFloorDb << "), "
      << kBands << " bands\n# from 23 Hz to 24 kHz a row, a row per " << kFrame
      << " frames or a few. Written by scripts/render_references.sh.\n";
  for (const Print& p : prints) {
    out << p.name << '\n';
    for (size_t i = 0; i < p.levels.size(); ++i)
      out << std::lround(p.levels[i]) << ((i + 1) % kBands ? ' ' : '\n');
  }
  return static_cast<bool>(out.flush());
}

// Each row's level, its bands' powers summed, and each band's over the
// rows, in dB: a transient moved into the next row or a noise's other draws
// hardly move them.
double PowerDb(double power) { return 10.0 * std::log10(power + 1e-30); }

std::vector<double> RowLevels(const Print& p) {
  std::vector<double> rows;
  for (size_t at = 0; at < p.levels.size(); at += kBands) {
    double power = 0.0;
    for (int b = 0; b < kBands; ++b) power += std::pow(10.0, p.levels[at + b] / 10.0);
    rows.push_back(PowerDb(power));
  }
  return rows;
}

std::vector<double> BandLevels(const Print& p) {
  std::vector<double> power(kBands);
  for (size_t i = 0; i < p.levels.size(); ++i) power[i % kBands] += std::pow(10.0, p.levels[i] / 10.0);
  for (double& band : power) band = PowerDb(band);
  return power;
}

// Empty when the render sounds as its reference; else how it moved.
std::string Moved(const Print& reference, const Print& now) {
  char text[384];
  if (reference.levels.size() != now.levels.size()) {
    snprintf(text, sizeof text, "%zu rows, the reference %zu", now.levels.size() / kBands,
             reference.levels.size() / kBands);
    return text;
  }
  const double loudest = *std::max_element(reference.levels.begin(), reference.levels.end());
  const double floor = std::max(loudest - kRangeDb, kFloorDb + 10.0);
  const std::vector<double> reference_rows = RowLevels(reference), rows = RowLevels(now);
  const double row_floor = *std::max_element(reference_rows.begin(), reference_rows.end()) - kRangeDb;
  double sum = 0.0, squares = 0.0, row_shift = 0.0;
  int count = 0, moved_cells = 0;
  size_t row = 0;  // the row that moved most
  for (size_t r = 0; r < rows.size(); ++r) {
    if (reference_rows[r] < row_floor && rows[r] < row_floor) continue;
    if (std::fabs(rows[r] - reference_rows[r]) > std::fabs(row_shift)) row_shift = rows[r] - reference_rows[r], row = r;
    const auto first = reference.levels.begin() + r * kBands, last = first + kBands;
    const double row_loudest =
        std::max(*std::max_element(first, last), *std::max_element(now.levels.begin() + r * kBands,
                                                                    now.levels.begin() + (r + 1) * kBands));
    for (size_t i = r * kBands; i < (r + 1) * kBands; ++i) {
      const double louder = std::max(reference.levels[i], now.levels[i]);
      if (louder < floor || louder < row_loudest - kMaskedDb) continue;
      const double d = now.levels[i] - reference.levels[i];
      sum += d;
      squares += d * d;
      ++count;
      moved_cells += std::fabs(d) > kCellToleranceDb;
    }
  }
  if (count == 0) return "";
  const double level = sum / count, spread = std::sqrt(squares / count);
  const std::vector<double> reference_bands = BandLevels(reference), bands = BandLevels(now);
  const double band_floor = *std::max_element(reference_bands.begin(), reference_bands.end()) - kRangeDb;
  double band_shift = 0.0;  // the band that moved most
  int band = 0;
  for (int b = 0; b < kBands; ++b) {
    if (reference_bands[b] < band_floor && bands[b] < band_floor) continue;
    if (std::fabs(bands[b] - reference_bands[b]) > std::fabs(band_shift)) band_shift = bands[b] - reference_bands[b], band = b;
  }
  if (std::fabs(level) <= kLevelToleranceDb && std::fabs(band_shift) <= kBandToleranceDb &&
      spread <= kSpreadToleranceDb && std::fabs(row_shift) <= kRowToleranceDb &&
      moved_cells <= kMovedCellShare * count)
    return "";
  static const std::vector<int> edges = BandEdges();
  snprintf(text, sizeof text,
           "level %+.2f dB, the band at %.0f Hz %+.2f dB, spread %.2f dB over %d cells, the row at %.2f s "
           "%+.2f dB, %d cells past %.0f dB",
           level, std::sqrt(edges[band] * (edges[band + 1] - 1.0)) * kSampleRate / kFrame, band_shift, spread,
           count, static_cast<double>(row) * now.row_seconds, row_shift, moved_cells, kCellToleranceDb);
  return text;
}

struct Shard {
  int group, shard, shards;
};

class RenderRegression : public ::testing::TestWithParam<Shard> {};

TEST_P(RenderRegression, SoundsAsItsReference) {
  const Shard s = GetParam();
  const std::string path = ReferencePath(s.group);
  if (std::getenv("TALV_WRITE_RENDER_REFERENCES")) {
    // The group's first shard writes the whole group's file.
    if (s.shard != 0) GTEST_SKIP();
    std::vector<Print> prints;
    tools::RenderGroup(s.group, kLengths, [&](const std::string& name, const std::string&, const auto& l, const auto& r) {
      prints.push_back(Fingerprint(name, l, r));
    });
    ASSERT_TRUE(WriteReferences(path, tools::RenderGroupName(s.group), prints)) << path;
    return;
  }
  const std::vector<Print> references = ReadReferences(path);
  ASSERT_FALSE(references.empty()) << "no references in " << path
                                   << ": write them with scripts/render_references.sh";
  // Render i of the group is the reference at i and falls to shard i mod shards.
  size_t index = s.shard;
  int moved = 0, renders = 0;
  std::string report, changed;  // changed: the first render not at its place
  tools::RenderGroup(
      s.group, kLengths,
      [&](const std::string& name, const std::string& label, const auto& l, const auto& r) {
        ++renders;
        const size_t at = index;
        index += s.shards;
        if (!changed.empty()) return;
        if (at >= references.size() || references[at].name != name) {
          changed = name;
          return;
        }
        const std::string how = Moved(references[at], Fingerprint(name, l, r));
        if (how.empty()) return;
        ++moved;
        report += "  " + name + " (" + label + "): " + how + "\n";
      },
      s.shard, s.shards);
  if (changed.empty() && index < references.size()) changed = references[index].name;
  EXPECT_EQ(changed, "") << "the render set changed from here on (a render added, removed or renamed): "
                         << "regenerate the references with scripts/render_references.sh.";
  EXPECT_EQ(moved, 0) << moved << " of " << renders << " renders moved:\n"
                      << report << "If the change is meant, regenerate the references with "
                      << "scripts/render_references.sh and say which moved and why.";
}

// The groups split so that CTest runs them side by side.
std::vector<Shard> Shards() {
  std::vector<Shard> shards;
  for (int group = 0; group < tools::kRenderGroupCount; ++group) {
    const std::string name = tools::RenderGroupName(group);
    const int count = name == "v2" || name == "send_a" ? 4 : name == "v1" || name == "v6" ? 2 : 1;
    for (int shard = 0; shard < count; ++shard) shards.push_back({group, shard, count});
  }
  return shards;
}

std::string ShardName(const Shard& s) {
  std::string name = tools::RenderGroupName(s.group);
  if (s.shards > 1) name += "_" + std::to_string(s.shard + 1) + "of" + std::to_string(s.shards);
  return name;
}

// CTest lists a case by its parameter's printed form too.
void PrintTo(const Shard& s, std::ostream* os) { *os << ShardName(s); }

INSTANTIATE_TEST_SUITE_P(Renders, RenderRegression, ::testing::ValuesIn(Shards()),
                         [](const ::testing::TestParamInfo<Shard>& param) { return ShardName(param.param); });

}  // namespace
}  // namespace talv::testing
