// Writes the vornel wave data: vornel_waves > vornel/wave_data.cpp
//
// Every wave is defined by a spectrum of at most kHarmonics harmonics (from
// formulas, or from a naive shape through its Fourier series with a taper
// against ringing), then stored as the exact integral of that band-limited
// waveform sampled at the wave's points, centred, at a level where the
// audible waveform peaks near kPeak and the integral fits 16 bits.
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {

constexpr int kPoints = 128;
constexpr int kStride = kPoints + 4;
constexpr int kHarmonics = 32;
constexpr double kPeak = 1000.0;  // readers scale 1/1024 per point
constexpr double kIntegralLimit = 32000.0;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

struct Spectrum {
  double sine[kHarmonics + 1] = {};
  double cosine[kHarmonics + 1] = {};
};

double Taper(int h) {  // sigma factor: softens the cut at the top harmonic
  const double x = std::numbers::pi * h / (kHarmonics + 1);
  return std::sin(x) / x;
}

// Fourier series of a naive shape f(x), x in 0..1.
template <class F>
Spectrum FromShape(F f) {
  constexpr int kSamples = 4096;
  Spectrum s;
  for (int h = 1; h <= kHarmonics; ++h) {
    double a = 0.0, b = 0.0;
    for (int i = 0; i < kSamples; ++i) {
      const double x = (i + 0.5) / kSamples;
      const double v = f(x);
      a += v * std::sin(kTwoPi * h * x);
      b += v * std::cos(kTwoPi * h * x);
    }
    s.sine[h] = 2.0 * a / kSamples * Taper(h);
    s.cosine[h] = 2.0 * b / kSamples * Taper(h);
  }
  return s;
}

double Waveform(const Spectrum& s, double x) {
  double v = 0.0;
  for (int h = 1; h <= kHarmonics; ++h) v += s.sine[h] * std::sin(kTwoPi * h * x) + s.cosine[h] * std::cos(kTwoPi * h * x);
  return v;
}

// The integral over points 0..t (t in points) of the waveform.
double Integral(const Spectrum& s, double t) {
  double v = 0.0;
  for (int h = 1; h <= kHarmonics; ++h) {
    const double w = kTwoPi * h / kPoints;
    v += s.sine[h] * (1.0 - std::cos(w * t)) / w + s.cosine[h] * std::sin(w * t) / w;
  }
  return v;
}

void Store(const Spectrum& s, std::vector<int>* out) {
  double peak = 0.0;
  for (int i = 0; i < 4096; ++i) peak = std::fmax(peak, std::fabs(Waveform(s, i / 4096.0)));
  double values[kStride];
  double mean = 0.0;
  for (int t = 0; t < kStride; ++t) values[t] = Integral(s, t);
  for (int t = 0; t < kPoints; ++t) mean += values[t] / kPoints;
  double extent = 0.0;
  for (double& v : values) {
    v -= mean;
    extent = std::fmax(extent, std::fabs(v));
  }
  double gain = peak > 0.0 ? kPeak / peak : 0.0;
  if (extent * gain > kIntegralLimit) gain = kIntegralLimit / extent;
  for (double v : values) out->push_back(static_cast<int>(std::lround(v * gain)));
}

// Bank 0: x morphs sine, triangle, saw, square and narrowing pulses; y
// opens a low-pass from dark to bright.
Spectrum ClassicWave(int x, int y) {
  auto shape = [](int k, double p) {
    switch (k) {
      case 0: return std::sin(kTwoPi * p);
      case 1: return 0.5 * (std::sin(kTwoPi * p) + (p < 0.5 ? 4 * p - 1 : 3 - 4 * p));
      case 2: return p < 0.5 ? 4 * p - 1 : 3 - 4 * p;
      case 3: return 0.5 * ((p < 0.5 ? 4 * p - 1 : 3 - 4 * p) + 1 - 2 * p);
      case 4: return 1.0 - 2.0 * p;
      case 5: return p < 0.5 ? 1.0 : -1.0;
      case 6: return p < 0.25 ? 1.5 : -0.5;
      default: return p < 0.1 ? 1.8 : -0.2;
    }
  };
  Spectrum s = FromShape([&](double p) { return shape(x, p); });
  const double cutoff = 1.5 * std::exp2(0.75 * y);
  for (int h = 1; h <= kHarmonics; ++h) {
    const double g = 1.0 / std::sqrt(1.0 + std::pow(h / cutoff, 6.0));
    s.sine[h] *= g;
    s.cosine[h] *= g;
  }
  return s;
}

// Bank 1: a bright source under two formants, the first moving with x,
// the second with y.
Spectrum FormantWave(int x, int y) {
  const double f1 = 1.5 + 0.9 * x;  // in harmonics
  const double f2 = 5.0 + 3.0 * y;
  Spectrum s;
  for (int h = 1; h <= kHarmonics; ++h) {
    const double d1 = std::log2(h / f1), d2 = std::log2(h / f2);
    const double g = std::exp(-d1 * d1 / 0.18) + 0.6 * std::exp(-d2 * d2 / 0.12) + 0.05;
    s.sine[h] = g / std::sqrt(static_cast<double>(h)) * Taper(h);
  }
  return s;
}

// Bank 2: a sine hard-synced at ratio 1..4.5 (x) through a wavefolder that
// folds harder with y.
Spectrum SyncFoldWave(int x, int y) {
  const double ratio = 1.0 + 0.5 * x;
  const double drive = 1.0 + 0.55 * y;
  return FromShape([&](double p) {
    const double v = drive * std::sin(kTwoPi * ratio * p) * (1.0 - p);
    return std::sin(0.5 * std::numbers::pi * v);
  });
}

// Chord waves: from a sine to buzzy and hollow tones, one harmonic
// recipe per wave.
Spectrum ChordWave(int n) {
  Spectrum s;
  const double slope = 3.0 - 0.16 * n;  // spectral tilt, steep to gentle
  for (int h = 1; h <= kHarmonics; ++h) {
    double g = std::pow(static_cast<double>(h), -slope);
    if (n >= 10 && h % 2 == 0) g *= 1.0 - 0.18 * (n - 9);  // hollow, reed-like
    if (n >= 5 && n < 10) {
      const double d = std::log2(h / (2.0 + n));
      g *= 1.0 + 2.0 * std::exp(-d * d / 0.1);  // a vocal bump
    }
    s.sine[h] = g * Taper(h);
  }
  return s;
}

void PrintTable(const char* name, const std::vector<int>& values) {
  std::printf("const int16_t %s[] = {\n", name);
  for (size_t i = 0; i < values.size(); ++i)
    std::printf("%s%d,%s", i % 12 == 0 ? "    " : " ", values[i], i % 12 == 11 || i + 1 == values.size() ? "\n" : "");
  std::printf("};\n\n");
}

}  // namespace

int main() {
  std::vector<int> bank, chords;
  for (int w = 0; w < 64; ++w) Store(ClassicWave(w % 8, w / 8), &bank);
  for (int w = 0; w < 64; ++w) Store(FormantWave(w % 8, w / 8), &bank);
  for (int w = 0; w < 64; ++w) Store(SyncFoldWave(w % 8, w / 8), &bank);
  for (int n = 0; n < 15; ++n) Store(ChordWave(n), &chords);
  std::printf("// Generated by tools/vornel_waves.cpp; do not edit.\n");
  std::printf("#include \"vornel/wave_bank.h\"\n\nnamespace vornel {\n\n");
  PrintTable("kWaveBank", bank);
  PrintTable("kChordWaves", chords);
  std::printf("}  // namespace vornel\n");
  return 0;
}
