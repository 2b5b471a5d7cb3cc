// Audits the three six-operator banks as voice 1 plays them: every patch is
// rendered through the voice (adapter, amplitude envelope, drive) with the
// voice's defaults except MODEL, HARMONICS, TRIGGER and AMP ENVELOPE, and
// judged against what a
// listener expects of its family (the `family` word of its voice line in
// tools/sixop/*.txt).
//   sixop_bank_audit [ROOT [BANK]]      prints the audit (ROOT holds tools/sixop;
//                                       BANK 1..3 audits one bank)
//   sixop_bank_audit wav PREFIX         writes PREFIX_1.wav .. PREFIX_3.wav:
//                                       per patch, note 60 struck, then held
//                                       under DRONE
//
// Renders: struck (TRIGGER LPG, velocity 1, amplitude envelope off) at notes
// 36, 48, 60, 61, 72 and 84; held under TRIGGER DRONE with the amplitude
// envelope for 2.1 s. Times count from the note's onset (the first sample
// above 40 dB below the render's peak). Columns, at note 60 unless told
// otherwise:
//   peak      dBFS over the struck render (also checked at 36 and 84 and
//             under DRONE for clipping)
//   cents     the worst tuning of notes 36..84 over the first 180 ms against
//             the voice's reference (4.61 cents above equal temperament)
//   early     spectral centroid over 0-50 ms as a multiple of the fundamental
//   late      the same over 300-600 ms ('gone' when quieter than -80 dBFS,
//             too near the 16-bit floor to judge)
//   dark      early / late: how much a struck sound darkens as it dies
//   rise      centroid over 50-200 ms / centroid over 0-20 ms: brightening
//             over the attack
//   off%      share of the overtone power (all but the fundamental's band)
//             more than 6 % of the fundamental away from every harmonic,
//             over 0-400 ms
//   low%      share of the power below 200 Hz over the first 2 s at note 36
//   t20, t40  seconds until the sound stays 20 and 40 dB below its peak
//             (10 ms RMS frames; '-' past the 4 s rendered); shape is
//             t40 / t20, 2.0 for a decay that is one straight slope in dB
//   hold      range in dB of the 100 ms RMS levels over 0.5-2 s under DRONE
//   dlate     the centroid over 0.3-0.6 s under DRONE
//   nearest   the closest other patch of the bank by log-mel distance (the
//             RMS difference in dB of their spectrograms over the first
//             second), then 'own', the patch's distance to itself a semitone
//             up. Two patches closer than both are to themselves a semitone
//             up are twins.
// The misses column names each target of the patch's family that it misses.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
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
constexpr double kRenderSeconds = 4.0;
constexpr double kNoteOffSeconds = 1.0;
constexpr double kDroneSeconds = 2.1;
constexpr int kFirstSixOpModel = 2;  // MODEL 2, 3 and 4 play banks I, II and III
constexpr double kTuningNotes[] = {36.0, 48.0, 60.0, 72.0, 84.0};
constexpr double kNoUpperLimit = std::numeric_limits<double>::infinity();

// Targets every patch meets.
constexpr double kLowestPeakDb = -11.0;
constexpr double kHighestPeakDb = -3.0;
constexpr double kClipDb = -1.0;
constexpr double kDcDb = -60.0;
constexpr double kTuningCents = 3.0;

// Family targets.
constexpr double kHoldDb = 3.0;           // pads, organs, brass, leads under DRONE
constexpr double kDarkening = 1.25;       // struck: early / late centroid
constexpr double kTwoStageLow = 1.8;      // struck: t40 / t20 outside this range is two stages
constexpr double kTwoStageHigh = 2.2;
constexpr double kTwoStageShare = 0.25;   // of each bank's struck patches
constexpr double kStrike = 1.5;           // bells: early centroid
constexpr double kInharmonic = 0.2;       // bells: off-series share of the overtones
constexpr double kHarmonic = 0.1;         // brass: at most this off the series
constexpr double kBrassBright = 1.6;      // brass: late centroid, struck and under DRONE
constexpr double kBrightening = 1.1;      // brass: rise over the attack
constexpr double kRumble = 0.5;           // THUNDER: low share at note 36
constexpr double kSweepOctaves = 1.0;     // LASER: fall over the first 300 ms
constexpr double kPurity = 1.1;           // a late centroid (100-400 ms) under this is a near-pure tone
// A late window quieter than this is too close to the 16-bit floor to judge.
constexpr double kAudibleDb = -80.0;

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

// What each family is held to, beyond what every patch meets.
struct Family {
  const char* name;
  bool hold, darkens, two_stage, strike, inharmonic, harmonic, brightens;
  double bright;  // least late centroid, struck and under DRONE (0: none)
};
constexpr Family kFamilies[] = {
    // name     hold   darkens two-st strike inharm harmon bright'ns bright
    {"struck", false, true, true, false, false, false, false, 0.0},  // keys, mallets, plucks, guitars, pianos
    {"bell", false, false, false, true, true, false, false, 0.0},    // bells, chimes, metallic hits
    {"pad", true, false, false, false, false, false, false, 0.0},
    {"organ", true, false, false, false, false, false, false, 0.0},
    {"brass", true, false, false, false, false, true, true, kBrassBright},
    {"lead", true, false, false, false, false, false, false, 0.0},   // winds and sustained leads
    {"bass", false, false, false, false, false, false, false, 0.0},  // synth basses
    {"effect", false, false, false, false, false, false, false, 0.0},
};

// Patches whose names promise more than their family.
struct Named {
  const char* name;
  double bright;      // least late centroid, struck and under DRONE (0: the family's)
  double note;        // the note its centroids are judged at (0: 60)
  bool no_strike;     // spared the bright strike of its family
  bool rumble, sweep;
};
constexpr Named kNamed[] = {
    {"STRINGS", 1.6, 0, false, false, false}, {"BOWED", 1.6, 0, false, false, false},
    {"SAW LEAD", 2.5, 0, false, false, false}, {"TUBA", 0, 36, false, false, false},
    {"DARK BELL", 0, 0, true, false, false},   {"THUNDER", 0, 0, false, true, false},
    {"LASER", 0, 0, false, false, true},
};

double VoiceHz(double note) {
  return 440.0 * std::exp2((note - 69.0) / 12.0) * talv::kSampleRate / vornel::kReferenceSampleRate;
}

size_t At(double seconds) { return static_cast<size_t>(seconds * kRate); }

// One patch through voice 1: note-on at 0, note-off after `note_off` seconds.
std::vector<float> Play(int bank, int patch, double note, bool drone, double seconds = kRenderSeconds,
                        double note_off = kNoteOffSeconds) {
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
  const size_t frames = At(seconds);
  while (out.size() < frames) {
    if (out.size() == At(note_off)) engine->NoteOff(0, key, false);
    engine->RenderVoice(0);
    out.insert(out.end(), engine->voices[0].out_left, engine->voices[0].out_left + talv::kBlockFrames);
  }
  out.resize(frames);
  return out;
}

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

double BinHz(const std::vector<double>& p) { return kRate / (2.0 * static_cast<double>(p.size())); }

double Db(double amplitude) { return 20.0 * std::log10(std::max(amplitude, 1e-12)); }

double PeakDb(const std::vector<float>& x) {
  float peak = 0.0f;
  for (float v : x) peak = std::max(peak, std::fabs(v));
  return Db(peak);
}

double Rms(const std::vector<float>& x, size_t from, size_t to) {
  double sum = 0.0;
  to = std::min(to, x.size());
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
  return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

double DcDb(const std::vector<float>& x, size_t from, size_t to) {
  double sum = 0.0;
  for (size_t i = from; i < to; ++i) sum += x[i];
  return Db(std::fabs(sum) / static_cast<double>(to - from));
}

// The first sample 40 dB below the render's peak.
size_t Onset(const std::vector<float>& x) {
  float peak = 0.0f;
  for (float v : x) peak = std::max(peak, std::fabs(v));
  for (size_t i = 0; i < x.size(); ++i)
    if (std::fabs(x[i]) > 0.01f * peak) return i;
  return 0;
}

// Power-weighted mean frequency over [from, to), in Hz.
double Centroid(const std::vector<float>& x, size_t from, size_t to) {
  const std::vector<double> p = Power(x, from, to - from, PowerOfTwoAtLeast(to - from));
  const double bin_hz = BinHz(p);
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
  const double bin_hz = BinHz(p);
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

// Tuning over the note's first moments, where a shifting attack spectrum
// pulls the fundamental most.
double Tuning(const std::vector<float>& x, double note) { return CentsNear(x, At(0.01), 8192, VoiceHz(note)); }

// Power spectrum averaged over half-overlapping Hann frames of `frame`
// samples across x[from, from + length): every moment of the span counts alike.
std::vector<double> Welch(const std::vector<float>& x, size_t from, size_t length, size_t frame) {
  std::vector<double> sum(frame / 2, 0.0);
  int frames = 0;
  for (size_t at = from; at + frame <= from + length; at += frame / 2, ++frames) {
    const std::vector<double> p = Power(x, at, frame, frame);
    for (size_t i = 0; i < sum.size(); ++i) sum[i] += p[i];
  }
  for (double& v : sum) v /= std::max(frames, 1);
  return sum;
}

// Share of the overtone power off the harmonic series of f0 over 0-400 ms:
// every bin outside the fundamental's band counts as an overtone, and as
// harmonic when it lies within the band of a multiple of f0.
double OffSeries(const std::vector<float>& x, size_t onset, double f0) {
  const std::vector<double> p = Welch(x, onset, At(0.4), 8192);
  const double bin_hz = BinHz(p), band = 0.06 * f0;
  double harmonic = 0.0, off = 0.0;
  for (size_t i = static_cast<size_t>(20.0 / bin_hz); i < p.size(); ++i) {
    const double f = static_cast<double>(i) * bin_hz;
    const double k = std::round(f / f0);
    if (k == 1.0 && std::fabs(f - f0) < band) continue;
    (k >= 1.0 && std::fabs(f - k * f0) < band ? harmonic : off) += p[i];
  }
  return harmonic + off > 0.0 ? off / (harmonic + off) : 0.0;
}

// Share of the power below 200 Hz over the first two seconds.
double LowShare(const std::vector<float>& x, size_t onset) {
  const std::vector<double> p = Welch(x, onset, At(2.0), 4096);
  const double bin_hz = BinHz(p);
  double low = 0.0, total = 0.0;
  for (size_t i = 1; i < p.size(); ++i) {
    total += p[i];
    if (static_cast<double>(i) * bin_hz < 200.0) low += p[i];
  }
  return total > 0.0 ? low / total : 0.0;
}

// Seconds from the onset until the 10 ms RMS level stays `db` below its
// highest; infinity when it does not within the render.
double SecondsDown(const std::vector<float>& x, size_t onset, double db) {
  const size_t frame = At(0.01);
  std::vector<double> level;
  for (size_t from = onset; from + frame <= x.size(); from += frame) level.push_back(Rms(x, from, from + frame));
  const double top = *std::max_element(level.begin(), level.end());
  const double threshold = top * std::pow(10.0, -db / 20.0);
  size_t end = 0;
  for (size_t i = 0; i < level.size(); ++i)
    if (level[i] > threshold) end = i + 1;
  if (end >= level.size()) return kNoUpperLimit;
  return static_cast<double>(end * frame) / kRate;
}

// Range of the 100 ms RMS levels over 0.5-2 s, in dB.
double HoldRange(const std::vector<float>& x) {
  double lo = 1e9, hi = -1e9;
  for (size_t from = At(0.5); from + At(0.1) <= At(2.0); from += At(0.1)) {
    const double l = Db(Rms(x, from, from + At(0.1)));
    lo = std::min(lo, l);
    hi = std::max(hi, l);
  }
  return hi - lo;
}

// Pitch of a 30 ms frame from its normalised difference function, 40 Hz to 4 kHz.
double PitchHz(const std::vector<float>& x, size_t from) {
  const size_t n = At(0.03), lo = static_cast<size_t>(kRate / 4000.0), hi = static_cast<size_t>(kRate / 40.0);
  std::vector<double> d(hi + 2, 0.0);
  for (size_t tau = 1; tau <= hi + 1; ++tau) {
    for (size_t i = 0; i < n && from + i + tau < x.size(); ++i) {
      const double e = x[from + i] - x[from + i + tau];
      d[tau] += e * e;
    }
  }
  double running = 0.0;
  size_t best = lo;
  double best_value = 1e30;
  for (size_t tau = 1; tau <= hi; ++tau) {
    running += d[tau];
    const double normalised = d[tau] * static_cast<double>(tau) / std::max(running, 1e-30);
    if (tau < lo) continue;
    if (normalised < 0.15) {
      while (tau + 1 <= hi && d[tau + 1] < d[tau]) ++tau;
      best = tau;
      break;
    }
    if (normalised < best_value) {
      best_value = normalised;
      best = tau;
    }
  }
  const double a = d[best - 1], b = d[best], c = d[best + 1];
  const double shift = (a - 2.0 * b + c) != 0.0 ? 0.5 * (a - c) / (a - 2.0 * b + c) : 0.0;
  return kRate / (static_cast<double>(best) + shift);
}

// Octaves the pitch falls from the first 30 ms to the 30 ms before 300 ms;
// zero unless it passes the middle on its way (a sweep, not a jump).
double SweepOctaves(const std::vector<float>& x, size_t onset) {
  const double start = PitchHz(x, onset), middle = PitchHz(x, onset + At(0.135)), end = PitchHz(x, onset + At(0.27));
  const double semitone = std::exp2(1.0 / 12.0);
  if (!(start > middle * semitone && middle > end * semitone)) return 0.0;
  return std::log2(start / end);
}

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

struct Patch {
  std::string name;
  bool pitched = true;
  const Family* family = nullptr;
  Named named = {};
};

bool ReadBank(const std::string& root, int bank, std::vector<Patch>* out) {
  std::ifstream in(root + "/" + sixop_pack::kBankFiles[bank]);
  std::stringstream text;
  text << in.rdbuf();
  const sixop_pack::Result r = sixop_pack::Parse(text.str());
  if (!r.error.empty() || r.voices.size() != vornel::kSixOpPatchesPerBank) {
    std::fprintf(stderr, "%s: %s\n", sixop_pack::kBankFiles[bank],
                 r.error.empty() ? "not 32 patches" : r.error.c_str());
    return false;
  }
  for (int p = 0; p < vornel::kSixOpPatchesPerBank; ++p) {
    Patch patch;
    const uint8_t* name = vornel::kSixOpBanks[bank] + p * vornel::kSixOpPackedSize + 118;  // ten name bytes
    patch.name.assign(name, name + 10);
    patch.name.erase(patch.name.find_last_not_of(' ') + 1);
    patch.pitched = r.pitched[p];
    for (const Family& f : kFamilies)
      if (r.family[p] == f.name) patch.family = &f;
    if (patch.family == nullptr) {
      std::fprintf(stderr, "%s: patch %s has no known family ('%s')\n", sixop_pack::kBankFiles[bank],
                   patch.name.c_str(), r.family[p].c_str());
      return false;
    }
    for (const Named& n : kNamed)
      if (patch.name == n.name) patch.named = n;
    out->push_back(patch);
  }
  return true;
}

struct Measures {
  double peak = 0, loudest = 0, dc = 0, cents = 0, cents_note = 0;
  double early = 0, late = 0, pure = 0, rise = 0, off = 0, low = 0, t20 = 0, t40 = 0;
  double hold = 0, drone_late = 0, sweep = 0;
  bool late_audible = true;
  Spectrogram mel;
  double shift = 0;  // log-mel distance to itself a semitone up
};

Measures Measure(int bank, int p, const Patch& patch) {
  Measures m;
  const double judged = patch.named.note > 0 ? patch.named.note : 60.0;
  const std::vector<float> x = Play(bank, p, 60.0, false);
  const size_t onset = Onset(x);
  const double f0 = VoiceHz(60.0);
  m.peak = PeakDb(x);
  m.loudest = m.peak;
  m.dc = DcDb(x, 0, At(1.0));
  m.pure = Centroid(x, onset + At(0.1), onset + At(0.4)) / f0;
  m.early = Centroid(x, onset, onset + At(0.05)) / f0;
  m.rise = Centroid(x, onset + At(0.05), onset + At(0.2)) / Centroid(x, onset, onset + At(0.02));
  m.off = OffSeries(x, onset, f0);
  m.t20 = SecondsDown(x, onset, 20.0);
  m.t40 = SecondsDown(x, onset, 40.0);
  m.sweep = SweepOctaves(x, onset);
  m.mel = LogMel(x);
  m.shift = Distance(m.mel, LogMel(Play(bank, p, 61.0, false, kMelSeconds)));

  std::vector<float> at_judged;
  for (double note : kTuningNotes) {
    std::vector<float> y = note == 60.0 ? x : Play(bank, p, note, false);
    m.loudest = std::max(m.loudest, PeakDb(y));
    if (note == 36.0) m.low = LowShare(y, Onset(y));
    if (note == judged) at_judged = y;
    if (!patch.pitched) continue;
    const double c = Tuning(y, note);
    if (std::fabs(c) > std::fabs(m.cents)) {
      m.cents = c;
      m.cents_note = note;
    }
  }
  const size_t judged_onset = Onset(at_judged);
  m.late = Centroid(at_judged, judged_onset + At(0.3), judged_onset + At(0.6)) / VoiceHz(judged);
  m.late_audible = Db(Rms(at_judged, judged_onset + At(0.3), judged_onset + At(0.6))) > kAudibleDb;
  if (judged != 60.0) {
    m.early = Centroid(at_judged, judged_onset, judged_onset + At(0.05)) / VoiceHz(judged);
    m.rise = Centroid(at_judged, judged_onset + At(0.05), judged_onset + At(0.2)) /
             Centroid(at_judged, judged_onset, judged_onset + At(0.02));
  }

  const std::vector<float> drone = Play(bank, p, judged, true, kDroneSeconds, kDroneSeconds);
  m.loudest = std::max(m.loudest, PeakDb(drone));
  m.hold = HoldRange(drone);
  m.drone_late = Centroid(drone, At(0.3), At(0.6)) / VoiceHz(judged);
  return m;
}

bool TwoStage(const Measures& m) {
  if (!std::isfinite(m.t40)) return false;
  const double shape = m.t40 / m.t20;
  return shape < kTwoStageLow || shape > kTwoStageHigh;
}

// Targets of the patch's family that it misses, as words.
std::string Misses(const Patch& patch, const Measures& m, const std::string& twin) {
  const Family& f = *patch.family;
  const Named& n = patch.named;
  std::string out;
  auto miss = [&](bool missed, const char* what) {
    if (missed) out += std::string(out.empty() ? "" : " ") + what;
  };
  miss(m.peak < kLowestPeakDb || m.peak > kHighestPeakDb, "LEVEL");
  miss(m.loudest > kClipDb, "CLIP");
  miss(m.dc > kDcDb, "DC");
  miss(patch.pitched && std::fabs(m.cents) > kTuningCents,
       ("TUNING@" + std::to_string(static_cast<int>(m.cents_note))).c_str());
  miss(f.hold && m.hold > kHoldDb, "HOLD");
  const bool late_judged = f.darkens || f.bright > 0 || n.bright > 0;
  miss(late_judged && !m.late_audible, "GONE");
  miss(f.darkens && m.early < kDarkening * m.late, "DARKEN");
  miss(f.strike && !n.no_strike && m.early < kStrike, "STRIKE");
  miss(f.inharmonic && m.off < kInharmonic, "INHARMONIC");
  miss(f.harmonic && m.off > kHarmonic, "HARMONIC");
  const double bright = n.bright > 0 ? n.bright : f.bright;
  miss(bright > 0 && std::min(m.late, m.drone_late) < bright, "BRIGHT");
  miss(f.brightens && m.rise < kBrightening, "BRIGHTEN");
  miss(n.rumble && m.low < kRumble, "RUMBLE");
  miss(n.sweep && m.sweep < kSweepOctaves, "SWEEP");
  if (!twin.empty()) out += std::string(out.empty() ? "" : " ") + "TWIN:" + twin;
  return out;
}

std::string Seconds(double s) {
  if (!std::isfinite(s)) return "    -";
  char text[16];
  std::snprintf(text, sizeof text, "%5.2f", s);
  return text;
}

// Per bank: every patch's line, then per family how many meet each target.
// The bank's names are added to `names`.
int AuditBank(const std::string& root, int bank, std::vector<std::string>* names) {
  std::vector<Patch> patches;
  if (!ReadBank(root, bank, &patches)) return -1;
  for (const Patch& p : patches) names->push_back(p.name);
  std::vector<Measures> m;
  for (int p = 0; p < vornel::kSixOpPatchesPerBank; ++p) m.push_back(Measure(bank, p, patches[p]));

  std::printf("\nbank %s\n", kBankNames[bank]);
  std::printf(" #  name       family  peak cents early  late  dark  rise off%% low%%   t20   t40 shape |"
              " hold dlate | nearest     dist  own | misses\n");
  int findings = 0, pitched = 0, pure = 0;
  std::string pure_names;
  for (int p = 0; p < vornel::kSixOpPatchesPerBank; ++p) {
    const Patch& patch = patches[p];
    const Measures& x = m[p];
    // Nearest by distance; a twin is a patch closer than both are to
    // themselves a semitone up.
    int nearest = -1, twin = -1;
    double distance = 1e9;
    for (int q = 0; q < vornel::kSixOpPatchesPerBank; ++q) {
      if (q == p) continue;
      const double d = Distance(x.mel, m[q].mel);
      if (d < distance) {
        distance = d;
        nearest = q;
      }
      if (d < std::min(x.shift, m[q].shift) && (twin < 0 || d < Distance(x.mel, m[twin].mel))) twin = q;
    }
    if (patch.pitched) {
      ++pitched;
      if (x.pure < kPurity) {
        ++pure;
        pure_names += (pure_names.empty() ? ": " : ", ") + patch.name;
      }
    }
    const std::string misses = Misses(patch, x, twin >= 0 ? patches[twin].name : "");
    if (!misses.empty()) ++findings;
    char cents[8] = "    -";
    if (patch.pitched) std::snprintf(cents, sizeof cents, "%5.1f", x.cents);
    const double shape = std::isfinite(x.t40) ? x.t40 / x.t20 : 0.0;
    char late[8] = " gone";
    if (x.late_audible) std::snprintf(late, sizeof late, "%5.2f", x.late);
    std::printf("%2d  %-10s %-6s %5.1f %s %5.2f %s %5.2f %5.2f %3.0f %4.0f %s %s %5.2f | %4.1f %5.2f | %-10s"
                " %4.1f %4.1f | %s\n",
                p, patch.name.c_str(), patch.family->name, x.peak, cents, x.early, late, x.early / x.late, x.rise,
                100.0 * x.off, 100.0 * x.low, Seconds(x.t20).c_str(), Seconds(x.t40).c_str(), shape, x.hold,
                x.drone_late, patches[nearest].name.c_str(), distance, x.shift, misses.c_str());
  }

  for (const Family& f : kFamilies) {
    int count = 0, hold = 0, darkens = 0, two_stage = 0, strike = 0, strikers = 0, inharmonic = 0, harmonic = 0,
        brightens = 0;
    for (int p = 0; p < vornel::kSixOpPatchesPerBank; ++p) {
      if (patches[p].family != &f) continue;
      const Measures& x = m[p];
      ++count;
      hold += x.hold <= kHoldDb;
      darkens += x.late_audible && x.early >= kDarkening * x.late;
      two_stage += TwoStage(x);
      strikers += !patches[p].named.no_strike;
      strike += !patches[p].named.no_strike && x.early >= kStrike;
      inharmonic += x.off >= kInharmonic;
      harmonic += x.off <= kHarmonic;
      brightens += x.rise >= kBrightening;
    }
    if (count == 0) continue;
    std::printf("%-6s %2d patches:", f.name, count);
    if (f.hold) std::printf(" hold %d", hold);
    if (f.darkens) std::printf(" darken %d", darkens);
    if (f.two_stage) {
      const bool enough = two_stage >= kTwoStageShare * count;
      std::printf(" two-stage %d (at least %.0f%s)", two_stage, std::ceil(kTwoStageShare * count),
                  enough ? "" : ": MISSED");
      if (!enough) ++findings;
    }
    if (f.strike) std::printf(" strike %d of %d", strike, strikers);
    if (f.inharmonic) std::printf(" inharmonic %d", inharmonic);
    if (f.harmonic) std::printf(" harmonic %d", harmonic);
    if (f.brightens) std::printf(" brighten %d", brightens);
    std::printf("\n");
  }
  std::printf("near-pure within 400 ms: %d of %d pitched%s\n", pure, pitched, pure_names.c_str());
  if (4 * pure > pitched) {
    std::printf("  more than a quarter: MISSED\n");
    ++findings;
  }
  std::printf("twins (distance < both semitone distances):");
  int twins = 0;
  for (int p = 0; p < vornel::kSixOpPatchesPerBank; ++p) {
    for (int q = p + 1; q < vornel::kSixOpPatchesPerBank; ++q) {
      const double d = Distance(m[p].mel, m[q].mel);
      if (d >= std::min(m[p].shift, m[q].shift)) continue;
      std::printf("%s %s/%s %.1f<%.1f", twins++ % 4 == 0 ? "\n " : ",", patches[p].name.c_str(),
                  patches[q].name.c_str(), d, std::min(m[p].shift, m[q].shift));
    }
  }
  std::printf("%s\n", twins == 0 ? " none" : "");
  return findings;
}

int Audit(const std::string& root, int only_bank) {
  std::printf("log-mel distance: %zu-sample frames every %zu over %.1f s, %d bands %.0f-%.0f Hz, floor %.0f dB\n",
              kFrame, kHop, kMelSeconds, kMelBands, kMelLow, kMelHigh, kFloorDb);
  int findings = 0;
  std::vector<std::string> names;
  for (int bank = 0; bank < vornel::kSixOpBankCount; ++bank) {
    if (only_bank >= 0 && bank != only_bank) continue;
    const int f = AuditBank(root, bank, &names);
    if (f < 0) return 2;
    findings += f;
  }
  // A renamed patch must not take its target with it.
  for (const Named& n : kNamed) {
    if (only_bank < 0 && std::find(names.begin(), names.end(), n.name) == names.end()) {
      std::printf("no patch is named %s: its target goes unjudged\n", n.name);
      ++findings;
    }
  }
  std::printf("\n%d findings\n", findings);
  return findings > 0 ? 1 : 0;
}

int Listen(const std::string& prefix) {
  bool ok = true;
  for (int bank = 0; bank < vornel::kSixOpBankCount; ++bank) {
    std::vector<float> all;
    for (int p = 0; p < vornel::kSixOpPatchesPerBank; ++p) {
      const std::vector<float> struck = Play(bank, p, 60.0, false, 1.5);
      const std::vector<float> held = Play(bank, p, 60.0, true, 1.5, 1.0);
      all.insert(all.end(), struck.begin(), struck.end());
      all.insert(all.end(), held.begin(), held.end());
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
  return Audit(argc > 1 ? argv[1] : ".", argc > 2 ? std::atoi(argv[2]) - 1 : -1);
}
