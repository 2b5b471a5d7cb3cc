#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/engine_info.h"
#include "dsp/random.h"
#include "support/engine_probe.h"
#include "support/signal.h"

namespace talv::testing {
namespace {

constexpr double kRate = 48000.0;
constexpr int kShapeCount = 47;
enum Param { kShape, kTimbre, kColor, kTune, kFine, kVcoDrift, kSignature, kBitDepth, kSampleRate };
enum Shape {
  kCsaw = 0, kSquarePulse = 4, kSyncSquare = 7, kSyncSaw = 8, kSineTriple = 12, kRing = 13,
  kSawSwarm = 14, kToy = 16, kFm = 25, kFeedbackFm = 26, kChaoticFm = 27, kPlucked = 28, kBowed = 29,
  kBlown = 30, kFluted = 31, kStruckBell = 32, kStruckDrum = 33, kKick = 34, kCymbal = 35,
  kSnare = 36, kWavetables = 37, kWavePara = 40, kDigiMod = 46
};

const char* ShapeName(int shape) { return kTesmarInfo.params[kShape].choices[shape]; }

// COLOR on the quantizer's plateau where the FM modulator runs at the
// carrier's pitch.
constexpr float kFmUnison = 55.0f * 256.0f / 32767.0f;

// The fundamental implied by the first harmonics near multiples of
// `expected`, each peak weighted by its level: robust where the fundamental
// is weaker than its neighbours.
double HarmonicPitch(const std::vector<float>& x, double expected, int harmonics = 6) {
  const std::vector<double> mag = Spectrum(x, Window::kHann, 4 * x.size());
  const double bin_hz = kRate / (2.0 * static_cast<double>(mag.size()));
  const double quarter_tone = std::exp2(1.0 / 24.0);
  double sum = 0.0, weight = 0.0;
  for (int k = 1; k <= harmonics && k * expected < 0.45 * kRate; ++k) {
    const size_t lo = static_cast<size_t>(k * expected / quarter_tone / bin_hz);
    const size_t hi = std::min(static_cast<size_t>(k * expected * quarter_tone / bin_hz), mag.size() - 2);
    size_t best = lo;
    for (size_t i = lo; i <= hi; ++i)
      if (mag[i] > mag[best]) best = i;
    // A parabola through the log magnitudes around the peak.
    const double a = std::log(mag[best - 1] + 1e-30), b = std::log(mag[best] + 1e-30),
                 c = std::log(mag[best + 1] + 1e-30);
    const double offset = a - 2 * b + c < 0 ? 0.5 * (a - c) / (a - 2 * b + c) : 0.0;
    sum += mag[best] * (static_cast<double>(best) + offset) * bin_hz / k;
    weight += mag[best];
  }
  return weight > 0.0 ? sum / weight : 0.0;
}

struct Rig {
  explicit Rig(int shape) : probe(CreateTesmarEngine()) { probe.SetChoice(kShape, shape); }
  // A note, `settle` seconds let go by, then `seconds` captured.
  std::vector<float> Play(float note, double settle, double seconds) {
    probe.NoteOn(static_cast<int>(note));
    probe.Capture(Samples(settle), note);
    return probe.Capture(Samples(seconds), note);
  }
  EngineProbe probe;
};

struct Tuning {
  int shape;
  float timbre, color;
};

TEST(TesmarPitch, PitchedShapesAreInTuneAcrossTheKeyboard) {
  // Settings that make each shape a plain pitched tone: no detuned partner,
  // FM at a 1:1 ratio, the synced slave alone.
  std::vector<Tuning> cases;
  for (int shape = 0; shape <= kSineTriple; ++shape) cases.push_back({shape, 0.5f, 0.5f});
  cases[kSquarePulse].color = 0.0f;
  cases[kSyncSquare].color = cases[kSyncSaw].color = 1.0f;
  for (int shape = kSawSwarm + 1; shape <= kChaoticFm; ++shape) cases.push_back({shape, 0.5f, 0.5f});
  cases.push_back({kSawSwarm, 0.0f, 0.5f});
  for (Tuning& t : cases) {
    if (t.shape >= kFm && t.shape <= kChaoticFm) t.color = kFmUnison;
    if (t.shape == kToy) t.timbre = 1.0f;  // no sample-rate reduction
  }
  for (int shape : {kPlucked, kBowed, kBlown, kStruckDrum}) cases.push_back({shape, 0.5f, 0.5f});
  for (int shape = kWavetables; shape <= kWavePara; ++shape) cases.push_back({shape, 0.5f, 0.5f});
  for (const Tuning& t : cases) {
    for (int note = 24; note <= 96; note += 12) {
      Rig r(t.shape);
      r.probe.params[kTimbre] = t.timbre;
      r.probe.params[kColor] = t.color;
      const std::vector<float> x = r.Play(static_cast<float>(note), 0.3, note < 48 ? 1.0 : 0.5);
      EXPECT_NEAR(Cents(HarmonicPitch(x, NoteHz(note)), NoteHz(note)), 0.0, 3.0)
          << ShapeName(t.shape) << " at note " << note;
    }
  }
}

// The flute speaks the note it is given over five octaves: the strongest
// component from 100 to 600 ms is the fundamental, in tune, not the twelfth
// or the seventeenth the bore could overblow to.
TEST(TesmarPitch, FluteSpeaksItsFundamentalOnEveryNote) {
  for (int note = 36; note <= 96; ++note) {
    Rig r(kFluted);
    const std::vector<float> x = r.Play(static_cast<float>(note), 0.1, 0.5);
    EXPECT_NEAR(Cents(PeakHz(x, kRate, 20.0, 20000.0), NoteHz(note)), 0.0, 3.0) << note;
  }
}

TEST(TesmarPitch, PluckedMiddleCSoundsAtItsPitch) {
  Rig r(kPlucked);
  const std::vector<float> x = r.Play(60.0f, 0.05, 0.5);
  EXPECT_NEAR(PitchNear(x, kRate, 261.63), 261.63, 0.3);
  // Not an octave up: the fundamental is the strongest partial near it.
  EXPECT_GT(AmplitudeAt(x, kRate, 0, x.size(), 261.63), 0.1 * AmplitudeAt(x, kRate, 0, x.size(), 523.25));
}

// One voice plucking a line of notes: each new pluck is heard at its own
// pitch, with nothing below it louder than its fundamental, whatever words
// the shared generator happens to excite the strings with. The pitch
// reaches the oscillator in the same slice as the note, as the voice plays.
TEST(TesmarPitch, PluckedLineSoundsEachNewNote) {
  const double quarter_tone = std::exp2(1.0 / 24.0);
  for (int draws : {0, 1, 2, 1000, 3001, 77777}) {
    for (int i = 0; i < draws; ++i) dsp::Random::NextWord();
    Rig r(kPlucked);
    for (int note : {60, 69, 72, 84, 96}) {
      r.probe.NoteOn(note);
      r.probe.Capture(Samples(0.05), static_cast<float>(note));
      const std::vector<float> x = r.probe.Capture(Samples(0.25), static_cast<float>(note));
      r.probe.Capture(Samples(0.2), static_cast<float>(note));
      const double f = NoteHz(note);
      EXPECT_NEAR(Cents(PeakHz(x, kRate, 40.0, f * quarter_tone), f), 0.0, 3.0)
          << "note " << note << " after " << draws << " draws";
    }
  }
}

// A string follows the pitch upwards from its pluck by at most an octave:
// past that it stays an octave up, its fundamental still there below the
// played note's.
TEST(TesmarPitch, PluckedStringRisesAtMostAnOctaveAfterItsPluck) {
  struct Case {
    float plucked, played, heard;
  } cases[] = {{60.0f, 67.0f, 67.0f}, {60.0f, 72.0f, 72.0f}, {60.0f, 84.0f, 72.0f}, {48.0f, 66.0f, 60.0f}};
  for (const Case& c : cases) {
    Rig r(kPlucked);
    r.probe.NoteOn(static_cast<int>(c.plucked));
    r.probe.Capture(Samples(0.05), c.plucked);
    r.probe.Capture(Samples(0.05), c.played);
    const std::vector<float> x = r.probe.Capture(Samples(0.5), c.played);
    const double f = NoteHz(c.heard);
    EXPECT_NEAR(Cents(PitchNear(x, kRate, f), f), 0.0, 3.0) << c.plucked << " played at " << c.played;
    EXPECT_GT(AmplitudeAt(x, kRate, 0, x.size(), f), 0.01 * AmplitudeAt(x, kRate, 0, x.size(), 2 * f))
        << c.plucked << " played at " << c.played;
  }
}

TEST(TesmarPitch, TuneAndFineMoveThePitch) {
  struct Case {
    float tune, fine, semitones;
  } cases[] = {{1.0f, 0.5f, 24.0f}, {0.0f, 0.5f, -24.0f}, {0.5f, 1.0f, 0.5f}, {0.5f, 0.0f, -0.5f}};
  for (const Case& c : cases) {
    Rig r(kSineTriple);
    r.probe.params[kTune] = c.tune;
    r.probe.params[kFine] = c.fine;
    const std::vector<float> x = r.Play(60.0f, 0.1, 0.5);
    const double expected = NoteHz(60.0 + c.semitones);
    EXPECT_NEAR(Cents(PitchNear(x, kRate, expected), expected), 0.0, 3.0) << c.tune << " " << c.fine;
  }
}

TEST(TesmarPitch, DriftWandersWithinTwoSemitonesAndOnlyWhenAsked) {
  // The drift target moves once in 65536 renders (about 16 s); two minutes
  // see several moves.
  for (float drift : {0.0f, 1.0f}) {
    Rig r(kSineTriple);
    r.probe.params[kVcoDrift] = drift;
    r.probe.NoteOn(60);
    double largest = 0.0;
    for (int window = 0; window < 24; ++window) {
      r.probe.Capture(Samples(4.5), 60.0f);
      const std::vector<float> x = r.probe.Capture(Samples(0.5), 60.0f);
      const double hz = PeakHz(x, kRate, NoteHz(56), NoteHz(64));
      largest = std::max(largest, std::fabs(Cents(hz, NoteHz(60))));
    }
    if (drift == 0.0f) {
      EXPECT_LT(largest, 3.0);
    } else {
      EXPECT_GT(largest, 10.0) << "the pitch wanders";
      EXPECT_LT(largest, 205.0) << "by about two semitones at most";
    }
  }
}

TEST(TesmarShapes, EveryShapeSoundsAtItsDefaults) {
  for (int shape = 0; shape < kShapeCount; ++shape) {
    Rig r(shape);
    const std::vector<float> x = r.Play(60.0f, 0.0, 0.5);
    EXPECT_GT(RmsDb(x), -50.0) << ShapeName(shape);
    EXPECT_GT(PeakDb(x), -30.0) << ShapeName(shape);
    EXPECT_LT(PeakDb(x), 1.5) << ShapeName(shape);
  }
}

TEST(TesmarShapes, ShapeChangeAndNoteOnStrike) {
  Rig r(kCsaw);
  r.probe.params[kTimbre] = 0.0f;  // a short decay
  r.probe.Capture(Samples(0.1), 60.0f);
  // A new shape is struck at once, without a note.
  r.probe.SetChoice(kShape, kPlucked);
  const std::vector<float> pluck = r.probe.Capture(Samples(0.2), 60.0f);
  EXPECT_GT(PeakDb(pluck), -20.0);
  r.probe.Capture(Samples(3.0), 60.0f);
  EXPECT_LT(RmsDb(r.probe.Capture(Samples(0.2), 60.0f)), -50.0) << "the string rang out";
  r.probe.NoteOn(60);
  EXPECT_GT(PeakDb(r.probe.Capture(Samples(0.2), 60.0f)), -20.0) << "a note plucks again";
}

TEST(TesmarShapes, StruckShapesDecayWithLowTimbreAndHoldAtTheTop) {
  for (int shape : {kStruckBell, kStruckDrum}) {
    Rig low(shape), high(shape);
    low.probe.params[kTimbre] = 0.0f;
    high.probe.params[kTimbre] = 1.0f;
    const std::vector<float> a = low.Play(60.0f, 0.0, 2.0);
    const std::vector<float> b = high.Play(60.0f, 0.0, 2.0);
    const size_t tail = Samples(1.5);
    EXPECT_LT(RmsDb(a, tail), RmsDb(a, 0, Samples(0.2)) - 40.0) << ShapeName(shape);
    EXPECT_NEAR(RmsDb(b, tail), RmsDb(b, Samples(0.5), Samples(1.0)), 1.0) << ShapeName(shape) << " holds";
  }
}

TEST(TesmarShapes, FmColorSnapsToMusicalRatios) {
  // On a quantizer plateau the modulator sits exactly on a ratio: 1:1 gives
  // a purely harmonic tone; COLOR 0.5 lands on the sqrt(2) plateau of the
  // ratio table, whose sidebands fall between the harmonics.
  const double f = NoteHz(48);
  Rig unison(kFm);
  unison.probe.params[kColor] = kFmUnison;
  const std::vector<float> x = unison.Play(48.0f, 0.1, 1.0);
  EXPECT_NEAR(Cents(PitchNear(x, kRate, 2 * f), 2 * f), 0.0, 2.0);
  EXPECT_LT(AmplitudeAt(x, kRate, 0, x.size(), f * (1 + std::sqrt(2.0))), 0.01 * AmplitudeAt(x, kRate, 0, x.size(), f));

  Rig tritone(kFm);
  tritone.probe.params[kColor] = 16384.0f / 32767.0f;
  const std::vector<float> y = tritone.Play(48.0f, 0.1, 1.0);
  const double sideband = f * (1 + std::sqrt(2.0));
  EXPECT_NEAR(Cents(PitchNear(y, kRate, sideband), sideband), 0.0, 3.0);
  EXPECT_GT(AmplitudeAt(y, kRate, 0, y.size(), sideband), 0.05 * AmplitudeAt(y, kRate, 0, y.size(), f));
}

TEST(TesmarAdapter, ReductionStageIsTransparentAtItsDefaults) {
  // BIT DEPTH 1 and SAMPLE RATE 1 pass the oscillator at 0.9 of full scale;
  // the sine of SIN x3 then peaks near 0.9.
  Rig r(kSineTriple);
  const std::vector<float> x = r.Play(57.0f, 0.1, 0.5);
  EXPECT_NEAR(PeakDb(x), Db(0.9 * 32766.0 / 32768.0), 0.3);
  const double fundamental = AmplitudeAt(x, kRate, 0, x.size(), NoteHz(57));
  EXPECT_LT(AmplitudeAt(x, kRate, 0, x.size(), 3 * NoteHz(57)), 1e-3 * fundamental);
}

TEST(TesmarAdapter, BitDepthSampleRateAndSignatureColourTheSine) {
  const double f = NoteHz(57);
  auto distortion = [&](Param p, float value) {
    Rig r(kSineTriple);
    r.probe.params[p] = value;
    const std::vector<float> x = r.Play(57.0f, 0.1, 0.5);
    double harmonics = 0.0;
    for (int k = 2; k <= 9; ++k) harmonics += std::pow(AmplitudeAt(x, kRate, 0, x.size(), k * f), 2.0);
    return std::sqrt(harmonics) / AmplitudeAt(x, kRate, 0, x.size(), f);
  };
  const double clean = distortion(kSignature, 0.0f);
  EXPECT_GT(distortion(kBitDepth, 0.0f), 0.05) << "two levels a side: a stepped sine";
  EXPECT_GT(distortion(kSignature, 1.0f), std::max(0.002, 3.0 * clean)) << "a few percent of the shaped sine";
  EXPECT_LT(distortion(kSignature, 1.0f), 0.1);

  // SAMPLE RATE 0 holds every 64th sample at 96 kHz: images around 1.5 kHz.
  Rig held(kSineTriple);
  held.probe.params[kSampleRate] = 0.0f;
  const std::vector<float> x = held.Play(57.0f, 0.1, 0.5);
  EXPECT_GT(AmplitudeAt(x, kRate, 0, x.size(), 1500.0 - f), 0.05 * AmplitudeAt(x, kRate, 0, x.size(), f));
}

TEST(TesmarAdapter, SlicesSplitAnyWayGiveTheSameOutput) {
  std::unique_ptr<Engine> a(CreateTesmarEngine()), b(CreateTesmarEngine());
  a->Init();
  b->Init();
  float params[kMaxVoiceParams] = {};
  for (int p = 0; p < a->ParamCount(); ++p) params[p] = a->ParamTable()[p].default_value;
  params[kShape] = static_cast<float>(kFm) / (kShapeCount - 1);
  std::vector<float> whole, pieces;
  float l[kSliceFrames], r[kSliceFrames];
  for (int slice = 0; slice < 100; ++slice) {
    a->Render(params, l, r, kSliceFrames, 60.0f);
    whole.insert(whole.end(), l, l + kSliceFrames);
    for (int start = 0; start < kSliceFrames; start += 8) {
      b->Render(params, l, r, 8, 60.0f);
      pieces.insert(pieces.end(), l, l + 8);
    }
  }
  EXPECT_EQ(whole, pieces);
}

}  // namespace
}  // namespace talv::testing
