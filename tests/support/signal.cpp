/*
 * Turns rendered audio into numbers a test can compare: pitch, level, spectrum, jumps and decay.
 * Spectrum windows and pads the signal, runs it through Fft and feeds PeakHz and SpectralCentroid,
 * while AmplitudeAt correlates with a single frequency directly. The level measures end in Db, so
 * silence and empty ranges come out as minus infinity. Butterworth stands behind both filters and
 * SubsonicSwing. No function keeps state between calls.
 */
#include "support/signal.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <numbers>

#include "dsp/random.h"

namespace talv::testing {

// Reorders the input by bit-reversed index, then merges transforms of length 2, 4, 8 and so on up
// to n. A size that is not a power of two would make the merging index past the end.
void Fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  // j is i with its bits reversed, counted up by carrying from the top bit down: for n = 8 it runs
  // 4, 2, 6, 1, 5, 3, 7.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    // Swapping only when i < j handles each pair once; a second swap would undo the first.
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2.0 * std::numbers::pi / static_cast<double>(len);
    const std::complex<double> step(std::cos(angle), std::sin(angle));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w(1.0);
      for (size_t k = 0; k < len / 2; ++k, w *= step) {
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

namespace {

// Returns the vertex of the parabola through three log magnitudes, as a fractional bin. Logs of 0,
// 2 and 1 give 0.5 * (0 - 1) / (0 - 4 + 1), so the peak lies 0.17 bins above `best`. At either end
// of the spectrum a neighbour is lacking and the bin is returned as it is.
double RefinedPeak(const std::vector<double>& mag, size_t best) {
  if (best == 0 || best + 1 >= mag.size()) return static_cast<double>(best);
  const double tiny = 1e-30;
  const double a = std::log(mag[best - 1] + tiny), b = std::log(mag[best] + tiny),
               c = std::log(mag[best + 1] + tiny);
  const double denominator = a - 2.0 * b + c;
  const double offset = denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;
  return static_cast<double>(best) + offset;
}

}  // namespace

// A measured pitch of 0, which the pitch functions use for "none found", becomes minus infinity
// and so fails a tolerance check.
double Cents(double measured, double expected) { return 1200.0 * std::log2(measured / expected); }

double NoteHz(double note) { return 440.0 * std::exp2((note - 69.0) / 12.0); }

std::vector<double> Spectrum(const std::vector<float>& x, Window window, size_t min_size) {
  // At least two points, so that even an empty signal yields one bin. 48000 samples with min_size
  // 192000 give 262144 points.
  const size_t n = std::bit_ceil(std::max(x.size(), std::max<size_t>(min_size, 2)));
  std::vector<std::complex<double>> a(n);
  double sum = 0.0;
  // The window spans the signal, not the padding, so that it tapers to the signal's own ends.
  const double length = static_cast<double>(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    const double p = 2.0 * std::numbers::pi * static_cast<double>(i) / length;
    const double w = window == Window::kHann
                         ? 0.5 - 0.5 * std::cos(p)
                         : 0.35875 - 0.48829 * std::cos(p) + 0.14128 * std::cos(2 * p) -
                               0.01168 * std::cos(3 * p);
    a[i] = x[i] * w;
    sum += w;
  }
  Fft(a);
  std::vector<double> mag(n / 2);
  // Dividing by the window's sum makes the scale independent of window and padding; the 2 restores
  // the half of a sinusoid that lies at negative frequencies. Bin 0 has no such half, so a
  // constant 0.5 reads about 1.0 there.
  for (size_t i = 0; i < n / 2; ++i) mag[i] = sum > 0.0 ? 2.0 * std::abs(a[i]) / sum : 0.0;
  return mag;
}

double PeakHz(const std::vector<float>& x, double rate, double lo, double hi) {
  // Zero-padding to four times the length refines the grid before the
  // parabola does the rest.
  const std::vector<double> mag = Spectrum(x, Window::kHann, 4 * x.size());
  const double bin_hz = rate / (2.0 * static_cast<double>(mag.size()));
  // Starting at bin 1 or above leaves out the constant offset and gives the parabola a left
  // neighbour.
  size_t first = static_cast<size_t>(std::max(lo / bin_hz, 1.0));
  // The + 1 makes up for truncation, so the result may lie slightly above `hi`; size - 2 keeps a
  // right neighbour.
  size_t last = std::min(static_cast<size_t>(hi / bin_hz) + 1, mag.size() - 2);
  if (first > last) return 0.0;
  // Silence leaves `best` here, so it returns this bin's frequency rather than 0.
  size_t best = first;
  for (size_t i = first; i <= last; ++i)
    if (mag[i] > mag[best]) best = i;
  return RefinedPeak(mag, best) * bin_hz;
}

double PitchNear(const std::vector<float>& x, double rate, double expected) {
  // 50 cents either way: for 440 Hz the search runs from about 427.5 to 452.9 Hz.
  const double quarter_tone = std::exp2(1.0 / 24.0);
  return PeakHz(x, rate, expected / quarter_tone, expected * quarter_tone);
}

double PitchByZeroCrossings(const std::vector<float>& x, double rate) {
  double first = -1.0, last = -1.0;
  int count = 0;
  for (size_t i = 1; i < x.size(); ++i) {
    if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
      // Linear interpolation: -0.25 followed by 0.75 crosses a quarter of a sample after i - 1.
      // The test above makes the divisor strictly negative, never zero.
      const double at = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (count == 0) first = at;
      last = at;
      ++count;
    }
  }
  if (count < 2) return 0.0;
  // N crossings enclose N - 1 periods: crossings at 10, 110 and 210 at 48000 Hz give 2 * 48000 /
  // 200 = 480 Hz.
  return (count - 1) * rate / (last - first);
}

double AmplitudeAt(const std::vector<float>& x, double rate, size_t start, size_t length,
                   double hz) {
  std::complex<double> acc = 0.0;
  double sum = 0.0;
  // If x ends early the window is cut short, but `sum` counts just the weights used.
  for (size_t i = 0; i < length && start + i < x.size(); ++i) {
    const double w =
        0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / length);
    const double angle = -2.0 * std::numbers::pi * hz * static_cast<double>(start + i) / rate;
    acc += x[start + i] * w * std::complex<double>(std::cos(angle), std::sin(angle));
    sum += w;
  }
  return sum > 0.0 ? 2.0 * std::abs(acc) / sum : 0.0;
}

double SpectralCentroid(const std::vector<float>& x, double rate) {
  const std::vector<double> mag = Spectrum(x);
  const double bin_hz = rate / (2.0 * static_cast<double>(mag.size()));
  double weighted = 0.0, total = 0.0;
  for (size_t i = 1; i < mag.size(); ++i) {
    const double p = mag[i] * mag[i];
    weighted += p * static_cast<double>(i) * bin_hz;
    total += p;
  }
  return total > 0.0 ? weighted / total : 0.0;
}

// Negative and NaN amplitudes fail the comparison too and read as silence.
double Db(double amplitude) {
  return amplitude > 0.0 ? 20.0 * std::log10(amplitude) : -std::numeric_limits<double>::infinity();
}

double RmsDb(const std::vector<float>& x, size_t from, size_t to) {
  to = std::min(to, x.size());
  if (from >= to) return Db(0.0);
  double sum = 0.0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
  return Db(std::sqrt(sum / static_cast<double>(to - from)));
}

// `window` must be above zero or `from` never advances, and one whole window must fit, else the
// result is -2e9. A silent window makes the spread infinite.
double LevelSpreadDb(const std::vector<float>& x, size_t window, size_t from) {
  double lo = 1e9, hi = -1e9;
  for (; from + window <= x.size(); from += window) {
    lo = std::min(lo, RmsDb(x, from, from + window));
    hi = std::max(hi, RmsDb(x, from, from + window));
  }
  return hi - lo;
}

float Peak(const float* x, size_t n) {
  float peak = 0.0f;
  // The argument order matters: std::max keeps its first argument when the second is NaN.
  for (size_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(x[i]));
  return peak;
}

float Peak(const std::vector<float>& x) { return Peak(x.data(), x.size()); }

double PeakDb(const std::vector<float>& x, size_t from, size_t to) {
  to = std::min(to, x.size());
  return from < to ? Db(Peak(x.data() + from, to - from)) : Db(0.0);
}

double SecondsUntilBelow(const std::vector<float>& x, double rate, double dbfs, size_t from) {
  const double threshold = std::pow(10.0, dbfs / 20.0);
  size_t end = from;
  // The negated comparison counts NaN as loud. A signal still loud at its last sample yields the
  // whole time from `from`.
  for (size_t i = from; i < x.size(); ++i)
    if (!(std::fabs(x[i]) <= threshold)) end = i + 1;
  return static_cast<double>(end - from) / rate;
}

double Energy(const std::vector<float>& x, size_t from, size_t to) {
  double e = 0.0;
  for (size_t i = from; i < to && i < x.size(); ++i) e += static_cast<double>(x[i]) * x[i];
  return e;
}

float LargestStep(const std::vector<float>& x, size_t from, size_t to) {
  float step = 0.0f;
  // The step into `from` reads x[from - 1], so a jump right at the boundary counts.
  for (size_t i = std::max<size_t>(from, 1); i < std::min(to, x.size()); ++i)
    step = std::max(step, std::fabs(x[i] - x[i - 1]));
  return step;
}

namespace {

// x through a fourth-order Butterworth filter: two bilinear-transform
// sections, their poles at 3/8 and 7/8 of a half turn of the circle.
std::vector<double> Butterworth(const std::vector<float>& x, double rate, double hz, bool high) {
  std::vector<double> y(x.begin(), x.end());
  // The tangent offsets the bilinear transform's frequency warping, so the cutoff lands on `hz`,
  // which must stay below rate / 2.
  const double k = std::tan(std::numbers::pi * hz / rate);
  // At the cutoff each section's gain equals its q, and 0.5412 * 1.3066 = 0.7071, the usual -3 dB.
  for (const double q : {0.54119610, 1.30656296}) {
    const double norm = 1.0 / (1.0 + k / q + k * k);
    const double b0 = high ? norm : k * k * norm, b1 = high ? -2.0 * b0 : 2.0 * b0;
    const double a1 = 2.0 * (k * k - 1.0) * norm, a2 = (1.0 - k / q + k * k) * norm;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    // Filtering in place feeds the first section's output to the second; v must be saved in x1
    // before it is overwritten.
    for (double& v : y) {
      const double out = b0 * v + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
      x2 = x1;
      x1 = v;
      y2 = y1;
      y1 = out;
      v = out;
    }
  }
  return y;
}

}  // namespace

std::vector<double> LowPassed(const std::vector<float>& x, double rate, double hz) {
  return Butterworth(x, rate, hz, false);
}

std::vector<double> HighPassed(const std::vector<float>& x, double rate, double hz) {
  return Butterworth(x, rate, hz, true);
}

double SubsonicSwing(const std::vector<float>& x, double rate) {
  double peak = 0.0;
  for (double v : LowPassed(x, rate, 10.0)) peak = std::max(peak, std::fabs(v));
  return peak;
}

std::vector<float> WhiteNoise(size_t count, float level, uint32_t seed) {
  std::vector<float> v(count);
  for (auto& x : v) {
    seed = dsp::LcgStep(seed);
    // The upper 24 bits fit a float exactly: 0 maps to -level, 8388608 to 0 and the largest value
    // to just under level.
    x = level * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
  }
  return v;
}

bool AllFinite(const float* x, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!std::isfinite(x[i])) return false;
  return true;
}

bool AllFinite(const std::vector<float>& x) { return AllFinite(x.data(), x.size()); }

bool WriteWav(const std::string& path, const std::vector<float>& left,
              const std::vector<float>& right, int rate) {
  // An empty `right` selects mono; otherwise the shorter channel sets the length.
  const bool stereo = !right.empty();
  const uint16_t channels = stereo ? 2 : 1;
  const size_t frames = stereo ? std::min(left.size(), right.size()) : left.size();
  const uint32_t data_bytes = static_cast<uint32_t>(frames * channels * 2);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // Shifting the bytes out writes little-endian order on any host.
  auto u32 = [&](uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                          static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    std::fwrite(b, 1, 4, f);
  };
  auto u16 = [&](uint16_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    std::fwrite(b, 1, 2, f);
  };
  std::fwrite("RIFF", 1, 4, f);
  // 36 bytes follow this field before the samples: 4 for WAVE, 24 for the format chunk, 8 for the
  // data header.
  u32(36 + data_bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);
  u16(channels);
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate) * channels * 2);
  u16(static_cast<uint16_t>(channels * 2));
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(data_bytes);
  auto sample = [&](float x) {
    // NaN and infinities become silence before the integer conversion; full scale maps to 32767
    // and -32767.
    const float c = std::isfinite(x) ? std::clamp(x, -1.0f, 1.0f) : 0.0f;
    u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(c * 32767.0f))));
  };
  for (size_t i = 0; i < frames; ++i) {
    sample(left[i]);
    if (stereo) sample(right[i]);
  }
  // Closing flushes buffered bytes, so a failure to write them out here returns false.
  return std::fclose(f) == 0;
}

}  // namespace talv::testing
