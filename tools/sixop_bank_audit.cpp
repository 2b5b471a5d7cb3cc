// Audits the three six-operator banks as voice 1 plays them: every patch is
// rendered through the voice (adapter, amplitude envelope, drive) with the
// voice's defaults except MODEL and HARMONICS, struck at velocity 1 and
// released after a second.
//   sixop_bank_audit [ROOT]             prints the audit (ROOT holds tools/sixop)
//   sixop_bank_audit wav PREFIX         writes PREFIX_1.wav .. PREFIX_3.wav,
//                                       one second per patch at note 60
//   sixop_bank_audit shift [ROOT]       the distance of each patch to itself
//                                       a semitone up, to calibrate the one below
//
// Per patch, at note 60 with the low-pass gate (the default trigger):
//   peak, rms       dBFS, peak over the whole render, rms over the first second
//   cents, worst    pitch over the first 180 ms against the voice's reference
//                   (which sits 4.61 cents above equal temperament), at note 60
//                   and the worst of notes 36, 48, 60, 72 and 84
//   cen0, cen1      spectral centroid as a multiple of the fundamental over
//                   0-100 ms and 100-400 ms; cen1 under 1.1 is a near-pure tone
//   t40             seconds until the sound stays 40 dB below its peak (at
//                   most the four seconds rendered)
//   drone           peak, rms over 0.3-0.9 s and cen1 with TRIGGER DRONE and
//                   the amplitude envelope
//   nearest         the closest other patch of the bank and their distance:
//                   the RMS difference in dB of their log-mel spectrograms
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "core/audio_engine.h"
#include "core/host.h"
#include "tools/sixop_pack.h"
#include "tools/wav_file.h"
#include "vornel/engine.h"
#include "vornel/engine_registry.h"
#include "vornel/sixop_banks.h"

namespace {

constexpr double kRate = talv::kSampleRate;
constexpr double kHeldSeconds = 1.0;
constexpr double kRenderSeconds = 4.0;
constexpr int kFirstSixOpModel = 2;  // MODEL 2, 3 and 4 play banks I, II and III
// What the audit flags: a centroid under kPurity times f0 over 100-400 ms
// (a near-pure tone), a peak under kQuietDb or over kClipDb, a pitch more than
// kTuningCents off, a nearest patch closer than kNearDb.
constexpr double kPurity = 1.1;
constexpr double kQuietDb = -20.0;
constexpr double kClipDb = -1.0;
constexpr double kTuningCents = 3.0;
constexpr double kNearDb = 5.0;
constexpr double kTuningNotes[] = {36.0, 48.0, 60.0, 72.0, 84.0};

// Log-mel spectrogram: Hann frames of kFrame samples every kHop over the
// first kMelSeconds, kMelBands triangular bands from kMelLow to kMelHigh Hz,
// power in dB against a full-scale sine, floored at kFloorDb.
constexpr size_t kFrame = 2048;
constexpr size_t kHop = 480;
constexpr double kMelSeconds = 1.0;
constexpr int kMelBands = 128;
constexpr double kMelLow = 40.0;
constexpr double kMelHigh = 16000.0;
constexpr double kFloorDb = -100.0;

const char* const kBankNames[] = {"I: keys and bells", "II: basses and plucks", "III: brass, organs, pads, effects"};

double VoiceHz(double note) {
  return 440.0 * std::exp2((note - 69.0) / 12.0) * talv::kSampleRate / vornel::kReferenceSampleRate;
}

// One patch through voice 1: note-on at 0, note-off after kHeldSeconds.
std::vector<float> Play(int bank, int patch, double note, bool drone, double seconds = kRenderSeconds) {
  auto project = std::make_unique<talv::Project>();
  talv::Settings settings;
  auto engine = std::make_unique<talv::AudioEngine>(project.get(), &settings);
  project->Reset(engine->rack());
  float* params = project->voices[0].params;
  const int count = engine->engine(0)->ParamCount();
  auto set = [&](const char* name, float value) {
    for (int i = 0; i < count + talv::kCommonParamCount; ++i) {
      if (std::strcmp(engine->GetParamDescriptor(0, i)->name, name) == 0) params[i] = value;
    }
  };
  set("MODEL", static_cast<float>(kFirstSixOpModel + bank) / (vornel::kModelCount - 1));
  // The patch selector maps 1.02 * HARMONICS onto 32 steps: aim at the middle of one.
  set("HARMONICS", (static_cast<float>(patch) + 0.5f) / (1.02f * vornel::kSixOpPatchesPerBank));
  set("TRIGGER", drone ? 1.0f : 0.0f);
  set("AMP ENVELOPE", drone ? 1.0f : 0.0f);

  const int key = static_cast<int>(note);
  engine->NoteOn(0, key, false, 1.0f);
  std::vector<float> out;
  const size_t frames = static_cast<size_t>(seconds * kRate);
  while (out.size() < frames) {
    if (out.size() == static_cast<size_t>(kHeldSeconds * kRate)) engine->NoteOff(0, key, false);
    engine->RenderVoice(0);
    out.insert(out.end(), engine->voices[0].out_left, engine->voices[0].out_left + talv::kBlockFrames);
  }
  out.resize(frames);
  return out;
}

size_t At(double seconds) { return static_cast<size_t>(seconds * kRate); }

void Fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(len));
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

// Power spectrum of x[from, from + length) under a Hann window, zero-padded
// to `size` (a power of two), scaled so that a sine of amplitude A peaks near A^2.
std::vector<double> Power(const std::vector<float>& x, size_t from, size_t length, size_t size) {
  std::vector<std::complex<double>> a(size);
  double sum = 0.0;
  for (size_t i = 0; i < length; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / length);
    a[i] = from + i < x.size() ? x[from + i] * w : 0.0;
    sum += w;
  }
  Fft(a);
  std::vector<double> p(size / 2);
  for (size_t i = 0; i < p.size(); ++i) p[i] = std::norm(2.0 * a[i] / sum);
  return p;
}

size_t PowerOfTwoAtLeast(size_t n) {
  size_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

double Db(double amplitude) { return 20.0 * std::log10(std::max(amplitude, 1e-12)); }

double PeakDb(const std::vector<float>& x) {
  float peak = 0.0f;
  for (float v : x) peak = std::max(peak, std::fabs(v));
  return Db(peak);
}

double RmsDb(const std::vector<float>& x, size_t from, size_t to) {
  double sum = 0.0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
  return Db(std::sqrt(sum / static_cast<double>(to - from)));
}

// Power-weighted mean frequency over [from, to), in Hz.
double Centroid(const std::vector<float>& x, size_t from, size_t to) {
  const std::vector<double> p = Power(x, from, to - from, PowerOfTwoAtLeast(to - from));
  const double bin_hz = kRate / (2.0 * static_cast<double>(p.size()));
  double weighted = 0.0, total = 0.0;
  for (size_t i = 1; i < p.size(); ++i) {
    weighted += p[i] * static_cast<double>(i) * bin_hz;
    total += p[i];
  }
  return total > 0.0 ? weighted / total : 0.0;
}

// The strongest peak within a quarter tone of `hz`, refined by a parabola
// through the log powers around it, as cents from `hz`.
double CentsNear(const std::vector<float>& x, size_t from, size_t length, double hz) {
  const std::vector<double> p = Power(x, from, length, 4 * PowerOfTwoAtLeast(length));
  const double bin_hz = kRate / (2.0 * static_cast<double>(p.size()));
  const double quarter_tone = std::exp2(1.0 / 24.0);
  const size_t first = static_cast<size_t>(hz / quarter_tone / bin_hz);
  const size_t last = static_cast<size_t>(hz * quarter_tone / bin_hz) + 1;
  size_t best = first;
  for (size_t i = first; i <= last; ++i)
    if (p[i] > p[best]) best = i;
  const double a = std::log(p[best - 1] + 1e-30), b = std::log(p[best] + 1e-30), c = std::log(p[best + 1] + 1e-30);
  const double d = a - 2.0 * b + c;
  const double bin = static_cast<double>(best) + (d != 0.0 ? 0.5 * (a - c) / d : 0.0);
  return 1200.0 * std::log2(bin * bin_hz / hz);
}

// Seconds from the start until x stays below its peak minus `db`.
double SecondsUntilDown(const std::vector<float>& x, double db) {
  float peak = 0.0f;
  for (float v : x) peak = std::max(peak, std::fabs(v));
  const float threshold = peak * static_cast<float>(std::pow(10.0, -db / 20.0));
  size_t end = 0;
  for (size_t i = 0; i < x.size(); ++i)
    if (std::fabs(x[i]) > threshold) end = i + 1;
  return static_cast<double>(end) / kRate;
}

// Tuning over the note's first moments, where a shifting attack spectrum
// pulls the fundamental most.
double Tuning(const std::vector<float>& x, double note) { return CentsNear(x, At(0.01), 8192, VoiceHz(note)); }

double Mel(double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); }

using Spectrogram = std::vector<double>;  // frames x bands, in dB

// Triangular band weights over the bins of one frame, band by band.
std::vector<double> MelWeights() {
  const double bin_hz = kRate / kFrame;
  double edges[kMelBands + 2];
  for (int i = 0; i < kMelBands + 2; ++i)
    edges[i] = Mel(kMelLow) + (Mel(kMelHigh) - Mel(kMelLow)) * i / (kMelBands + 1);
  std::vector<double> w(kMelBands * kFrame / 2, 0.0);
  for (int b = 0; b < kMelBands; ++b) {
    for (size_t i = 1; i < kFrame / 2; ++i) {
      const double m = Mel(static_cast<double>(i) * bin_hz);
      const double v = m < edges[b + 1] ? (m - edges[b]) / (edges[b + 1] - edges[b])
                                        : (edges[b + 2] - m) / (edges[b + 2] - edges[b + 1]);
      w[b * kFrame / 2 + i] = std::max(v, 0.0);
    }
  }
  return w;
}

Spectrogram LogMel(const std::vector<float>& x) {
  static const std::vector<double> weights = MelWeights();
  Spectrogram s;
  for (size_t from = 0; from + kFrame <= At(kMelSeconds); from += kHop) {
    const std::vector<double> p = Power(x, from, kFrame, kFrame);
    for (int b = 0; b < kMelBands; ++b) {
      double sum = 0.0;
      for (size_t i = 1; i < p.size(); ++i) sum += weights[b * kFrame / 2 + i] * p[i];
      s.push_back(std::max(10.0 * std::log10(sum + 1e-30), kFloorDb));
    }
  }
  return s;
}

double Distance(const Spectrogram& a, const Spectrogram& b) {
  double sum = 0.0;
  for (size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(sum / static_cast<double>(a.size()));
}

struct Bank {
  std::vector<std::string> names;
  std::vector<bool> pitched;
};

bool ReadBank(const std::string& root, int bank, Bank* out) {
  std::ifstream in(root + "/" + sixop_pack::kBankFiles[bank]);
  std::stringstream text;
  text << in.rdbuf();
  const sixop_pack::Result r = sixop_pack::Parse(text.str());
  if (!r.error.empty() || r.voices.size() != vornel::kSixOpPatchesPerBank) {
    std::fprintf(stderr, "%s: %s\n", sixop_pack::kBankFiles[bank],
                 r.error.empty() ? "not 32 patches" : r.error.c_str());
    return false;
  }
  out->pitched = r.pitched;
  for (int p = 0; p < vornel::kSixOpPatchesPerBank; ++p) {
    const uint8_t* name = vornel::kSixOpBanks[bank] + p * vornel::kSixOpPackedSize + 118;  // ten name bytes
    std::string n(name, name + 10);
    n.erase(n.find_last_not_of(' ') + 1);
    out->names.push_back(n);
  }
  return true;
}

int Audit(const std::string& root) {
  std::printf("log-mel distance: %zu-sample frames every %zu over %.1f s, %d bands %.0f-%.0f Hz, floor %.0f dB\n",
              kFrame, kHop, kMelSeconds, kMelBands, kMelLow, kMelHigh, kFloorDb);
  std::printf("cents are against the voice's reference, 4.61 cents above equal temperament\n");
  int failures = 0;
  for (int bank = 0; bank < vornel::kSixOpBankCount; ++bank) {
    Bank b;
    if (!ReadBank(root, bank, &b)) return 2;
    std::vector<Spectrogram> mel;
    std::vector<std::vector<float>> at60;
    for (int p = 0; p < vornel::kSixOpPatchesPerBank; ++p) {
      at60.push_back(Play(bank, p, 60.0, false));
      mel.push_back(LogMel(at60.back()));
    }
    std::printf("\nbank %s\n", kBankNames[bank]);
    std::printf(" #  name        peak   rms  cents worst  cen0  cen1   t40 | drone   rms  cen1 | nearest\n");
    int pitched = 0, pure = 0;
    double closest = 1e9;
    for (int p = 0; p < vornel::kSixOpPatchesPerBank; ++p) {
      const std::vector<float>& x = at60[p];
      const double f0 = VoiceHz(60.0);
      const double peak = PeakDb(x);
      const double cen1 = Centroid(x, At(0.1), At(0.4)) / f0;
      std::string flags;
      if (peak < kQuietDb) flags += " QUIET";
      if (peak > kClipDb) flags += " CLIP";
      char cents[8] = "    -", worst[8] = "    -";
      if (b.pitched[p]) {
        ++pitched;
        if (cen1 < kPurity) {
          ++pure;
          flags += " PURE";
        }
        std::snprintf(cents, sizeof cents, "%5.1f", Tuning(x, 60.0));
        double w = 0.0;
        for (double note : kTuningNotes) {
          const double c = Tuning(note == 60.0 ? x : Play(bank, p, note, false), note);
          if (std::fabs(c) > std::fabs(w)) w = c;
        }
        std::snprintf(worst, sizeof worst, "%5.1f", w);
        if (std::fabs(w) > kTuningCents) flags += " TUNING";
      }
      const std::vector<float> drone = Play(bank, p, 60.0, true, 1.0);
      int nearest = -1;
      double distance = 1e9;
      for (int q = 0; q < vornel::kSixOpPatchesPerBank; ++q) {
        const double d = q == p ? 1e9 : Distance(mel[p], mel[q]);
        if (d < distance) {
          distance = d;
          nearest = q;
        }
      }
      closest = std::min(closest, distance);
      if (distance < kNearDb) flags += " NEAR";
      std::printf("%2d  %-10s %5.1f %5.1f  %s %s %5.2f %5.2f %5.2f | %5.1f %5.1f %5.2f | %-10s %4.1f%s\n", p,
                  b.names[p].c_str(), peak, RmsDb(x, 0, At(1.0)), cents, worst, Centroid(x, 0, At(0.1)) / f0, cen1,
                  SecondsUntilDown(x, 40.0), PeakDb(drone), RmsDb(drone, At(0.3), At(0.9)),
                  Centroid(drone, At(0.1), At(0.4)) / f0, b.names[nearest].c_str(), distance, flags.c_str());
      if (!flags.empty() && flags != " PURE") ++failures;
    }
    std::printf("near-pure within 400 ms: %d of %d pitched; closest pair %.1f dB\n", pure, pitched, closest);
    if (4 * pure > pitched) ++failures;
  }
  std::printf("\n%d findings\n", failures);
  return failures > 0 ? 1 : 0;
}

// The distance of each patch to itself a semitone up: what a clearly
// different sound scores.
int Shift(const std::string& root) {
  for (int bank = 0; bank < vornel::kSixOpBankCount; ++bank) {
    Bank b;
    if (!ReadBank(root, bank, &b)) return 2;
    double sum = 0.0;
    for (int p = 0; p < vornel::kSixOpPatchesPerBank; ++p) {
      const double d = Distance(LogMel(Play(bank, p, 60.0, false)), LogMel(Play(bank, p, 61.0, false)));
      std::printf("%-10s %4.1f\n", b.names[p].c_str(), d);
      sum += d;
    }
    std::printf("bank %s: mean %.1f dB\n", kBankNames[bank], sum / vornel::kSixOpPatchesPerBank);
  }
  return 0;
}


int Listen(const std::string& prefix) {
  bool ok = true;
  for (int bank = 0; bank < vornel::kSixOpBankCount; ++bank) {
    std::vector<float> all;
    for (int p = 0; p < vornel::kSixOpPatchesPerBank; ++p) {
      const std::vector<float> x = Play(bank, p, 60.0, false, 1.0);
      all.insert(all.end(), x.begin(), x.end());
    }
    ok = talv::tools::WriteWav16(prefix + "_" + std::to_string(bank + 1) + ".wav", {&all}) && ok;
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "wav") {
    if (argc < 3) return 2;
    return Listen(argv[2]);
  }
  if (mode == "shift") return Shift(argc > 2 ? argv[2] : ".");
  return Audit(argc > 1 ? argv[1] : ".");
}
