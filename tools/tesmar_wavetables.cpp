// Generates tesmar/wavetable_bank.cpp, the macro oscillator's 256 single-cycle
// waves, in families that the wavetable shapes sweep through:
//   build/tools/tesmar_wavetables > tesmar/wavetable_bank.cpp
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "dsp/random.h"

namespace {

constexpr int kWaves = 256;
constexpr int kLength = 128;            // samples per cycle in the bank
constexpr int kAnalysis = 2048;         // samples per cycle when band-limiting
constexpr int kHarmonics = 40;          // kept by the band limit
constexpr double kPi = 3.14159265358979323846;

using Shape = std::function<double(double)>;  // one cycle over 0 <= x < 1

// A wave made of harmonics: sum of gain(k) sin(2 pi k x) for k = 1..count.
Shape Additive(int count, const std::function<double(int)>& gain) {
  return [count, gain](double x) {
    double sum = 0.0;
    for (int k = 1; k <= count; ++k) sum += gain(k) * std::sin(2.0 * kPi * k * x);
    return sum;
  };
}

// The first kHarmonics harmonics of a shape, with Lanczos smoothing so that
// corners ring less; the bank is read without any band limit, so this keeps
// the low waves' aliasing down.
std::vector<double> BandLimited(const Shape& f) {
  std::vector<double> x(kAnalysis);
  for (int i = 0; i < kAnalysis; ++i) x[i] = f(static_cast<double>(i) / kAnalysis);
  std::vector<double> out(kLength, 0.0);
  for (int k = 1; k <= kHarmonics; ++k) {
    double re = 0.0, im = 0.0;
    for (int i = 0; i < kAnalysis; ++i) {
      const double phase = 2.0 * kPi * k * i / kAnalysis;
      re += x[i] * std::cos(phase);
      im += x[i] * std::sin(phase);
    }
    const double sigma_arg = kPi * k / (kHarmonics + 1);
    const double sigma = std::sin(sigma_arg) / sigma_arg;
    re *= 2.0 * sigma / kAnalysis;
    im *= 2.0 * sigma / kAnalysis;
    for (int i = 0; i < kLength; ++i) {
      const double phase = 2.0 * kPi * k * i / kLength;
      out[i] += re * std::cos(phase) + im * std::sin(phase);
    }
  }
  return out;
}

std::vector<double> Sampled(const Shape& f) {
  std::vector<double> out(kLength);
  for (int i = 0; i < kLength; ++i) out[i] = f(static_cast<double>(i) / kLength);
  return out;
}

double Saw(double x) { return 1.0 - 2.0 * (x - std::floor(x)); }
double Sine(double x) { return std::sin(2.0 * kPi * x); }

struct Family {
  int first, count;
  bool band_limit;
  std::function<Shape(double)> shape;  // the wave at morph 0..1
};

std::vector<Family> Families() {
  std::vector<Family> f;
  // Pulse, from square to a narrow spike.
  f.push_back({0, 16, true, [](double m) {
                 const double duty = 0.5 - 0.47 * m;
                 return Shape([duty](double x) { return x < duty ? 1.0 : -1.0; });
               }});
  // Saw fading into square as the even harmonics leave.
  f.push_back({16, 16, true, [](double m) {
                 return Additive(kHarmonics, [m](int k) { return (k % 2 ? 1.0 : 1.0 - m) / k; });
               }});
  // A formant peak sweeping up the harmonics over a steady fundamental.
  f.push_back({32, 16, true, [](double m) {
                 const double centre = 1.5 + 22.0 * m;
                 return Additive(kHarmonics, [centre](int k) {
                   const double d = (k - centre) / 2.5;
                   return (k == 1 ? 0.5 : 0.0) + std::exp(-d * d);
                 });
               }});
  // Hard-synced saw, the slave climbing to five times the master.
  f.push_back({48, 16, true, [](double m) {
                 const double ratio = 1.0 + 4.0 * m;
                 return Shape([ratio](double x) { return Saw(x * ratio); });
               }});
  // Sine through a folder of rising gain.
  f.push_back({64, 13, true, [](double m) {
                 const double gain = 0.5 * kPi * (1.0 + 6.0 * m);
                 return Shape([gain](double x) { return std::sin(gain * Sine(x)); });
               }});
  // Phase modulation by the octave, index rising.
  f.push_back({77, 16, true, [](double m) {
                 return Shape([m](double x) { return std::sin(2.0 * kPi * x + 4.0 * m * Sine(2.0 * x)); });
               }});
  // Phase modulation by the twelfth, index rising.
  f.push_back({93, 16, true, [](double m) {
                 return Shape([m](double x) { return std::sin(2.0 * kPi * x + 3.0 * m * Sine(3.0 * x)); });
               }});
  // Organ registers pulled out one after another.
  f.push_back({109, 16, true, [](double m) {
                 static constexpr int kFeet[] = {1, 2, 3, 4, 6, 8, 10, 12, 16};
                 return Additive(16, [m](int k) {
                   for (int j = 0; j < 9; ++j) {
                     if (kFeet[j] != k) continue;
                     const double drawn = std::clamp(m * 9.0 - j + 1.0, 0.0, 1.0);
                     return (j == 0 ? 1.0 : drawn) / std::sqrt(static_cast<double>(k));
                   }
                   return 0.0;
                 });
               }});
  // Triangle leaning into a saw.
  f.push_back({125, 8, true, [](double m) {
                 const double peak = 0.5 + 0.48 * m;
                 return Shape([peak](double x) {
                   const double u = x + peak * 0.5 - std::floor(x + peak * 0.5);
                   return u < peak ? -1.0 + 2.0 * u / peak : 1.0 - 2.0 * (u - peak) / (1.0 - peak);
                 });
               }});
  // A resonance ringing inside a falling window, its pitch rising.
  f.push_back({133, 13, true, [](double m) {
                 const double resonance = 1.0 + 11.0 * m;
                 return Shape([resonance](double x) { return (1.0 - x) * std::cos(2.0 * kPi * resonance * x); });
               }});
  // Sine on ever fewer levels.
  f.push_back({146, 8, false, [](double m) {
                 const double levels = std::round(std::exp2(6.0 - 5.0 * m));
                 return Shape([levels](double x) { return std::round(Sine(x) * levels) / levels; });
               }});
  // Fixed random spectra falling at 6 dB per octave.
  f.push_back({154, 3, true, [](double m) {
                 uint32_t seed = 7u + static_cast<uint32_t>(m * 100.0);
                 std::vector<double> phases(kHarmonics + 1);
                 for (double& p : phases) {
                   seed = dsp::LcgStep(seed);
                   p = 2.0 * kPi * (seed >> 8) / 16777216.0;
                 }
                 return Shape([phases](double x) {
                   double sum = 0.0;
                   for (int k = 1; k <= kHarmonics; ++k) sum += std::sin(2.0 * kPi * k * x + phases[k]) / k;
                   return sum;
                 });
               }});
  // Two vowel-like formants gliding apart.
  f.push_back({157, 15, true, [](double m) {
                 const double f1 = 3.0 + 4.0 * m;
                 const double f2 = 9.0 + 12.0 * m;
                 return Additive(kHarmonics, [f1, f2](int k) {
                   const double a = (k - f1) / 1.5;
                   const double b = (k - f2) / 2.5;
                   return std::exp(-a * a) + 0.5 * std::exp(-b * b) + (k == 1 ? 0.3 : 0.0);
                 });
               }});
  // Squashed sines, the pure sine at 176, then harmonics growing in.
  f.push_back({172, 16, true, [](double m) {
                 const int j = static_cast<int>(std::lround(m * 15.0));
                 if (j < 4) {
                   const double drive = 1.0 + (4 - j) * 0.8;
                   return Shape([drive](double x) { return std::tanh(drive * Sine(x)); });
                 }
                 const int count = 1 + (j - 4) * 2;
                 return Additive(count, [](int k) { return 1.0 / (k * k) * (k % 4 == 1 ? 1.0 : 0.6); });
               }});
  // Combs of harmonics: the fundamental and every n-th one, n rising.
  f.push_back({188, 15, true, [](double m) {
                 const int spacing = 2 + static_cast<int>(std::lround(m * 14.0));
                 return Additive(kHarmonics, [spacing](int k) {
                   return k == 1 ? 1.0 : (k % spacing == 0 ? 2.0 / k : 0.0);
                 });
               }});
  // Two partials: the fundamental and one more, climbing.
  f.push_back({203, 10, true, [](double m) {
                 const int upper = 2 + static_cast<int>(std::lround(m * 9.0));
                 return Shape([upper](double x) { return Sine(x) + 0.7 * Sine(upper * x); });
               }});
  // Sine clipped ever harder towards a square.
  f.push_back({213, 7, true, [](double m) {
                 const double gain = 1.0 + 7.0 * m;
                 return Shape([gain](double x) { return std::clamp(gain * Sine(x), -1.0, 1.0); });
               }});
  // Saw through an opening low-pass.
  f.push_back({220, 16, true, [](double m) {
                 const int count = static_cast<int>(std::lround(std::pow(1.25, m * 15.0)));
                 return Additive(count, [](int k) { return 1.0 / k; });
               }});
  // Square through an opening low-pass.
  f.push_back({236, 16, true, [](double m) {
                 const int count = 1 + 2 * static_cast<int>(std::lround(std::pow(1.24, m * 15.0)));
                 return Additive(count, [](int k) { return k % 2 ? 1.0 / k : 0.0; });
               }});
  // Random staircases.
  f.push_back({252, 4, false, [](double m) {
                 static constexpr int kSteps[] = {8, 16, 4, 32};
                 const int steps = kSteps[static_cast<int>(std::lround(m * 3.0))];
                 std::vector<double> levels(steps);
                 uint32_t seed = 1234u + steps;
                 for (double& l : levels) {
                   seed = dsp::LcgStep(seed);
                   l = (seed >> 8) / 8388608.0 - 1.0;
                 }
                 return Shape([levels](double x) {
                   return levels[static_cast<size_t>(x * levels.size()) % levels.size()];
                 });
               }});
  return f;
}

}  // namespace

int main() {
  std::vector<std::vector<uint8_t>> bank(kWaves, std::vector<uint8_t>(kLength + 1, 128));
  std::vector<bool> made(kWaves, false);
  for (const Family& family : Families()) {
    for (int j = 0; j < family.count; ++j) {
      const double m = family.count > 1 ? static_cast<double>(j) / (family.count - 1) : 0.0;
      const Shape shape = family.shape(m);
      std::vector<double> wave = family.band_limit ? BandLimited(shape) : Sampled(shape);
      double peak = 1e-9;
      for (double v : wave) peak = std::max(peak, std::fabs(v));
      std::vector<uint8_t>& out = bank[family.first + j];
      for (int i = 0; i < kLength; ++i)
        out[i] = static_cast<uint8_t>(std::clamp(std::lround(128.0 + 127.0 * wave[i] / peak), 1L, 255L));
      out[kLength] = out[0];
      made[family.first + j] = true;
    }
  }
  for (int w = 0; w < kWaves; ++w) {
    if (!made[w]) {
      std::fprintf(stderr, "wave %d belongs to no family\n", w);
      return 1;
    }
  }
  std::printf("// Generated by tools/tesmar_wavetables.cpp; do not edit.\n");
  std::printf("#include \"tesmar/tables.h\"\n\nnamespace tesmar {\n\n");
  std::printf("const uint8_t kWavetableBank[kBankWaves][kBankWaveSize] = {\n");
  for (int w = 0; w < kWaves; ++w) {
    std::printf("    {");
    for (int i = 0; i <= kLength; ++i) {
      if (i > 0) std::printf(i % 16 == 0 ? ",\n     " : ", ");
      std::printf("%d", bank[w][i]);
    }
    std::printf("},\n");
  }
  std::printf("};\n\n}  // namespace tesmar\n");
  return 0;
}
