#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/engine.h"
#include "support/engine_probe.h"
#include "support/signal.h"

namespace talv::testing {
namespace {

enum Param { kResonator, kPolyphony, kStructure, kBrightness, kDamping, kPosition, kTune, kOddEven };
enum Model {
  kModal, kSympathetic, kInharmString, kFmVoice, kSympQuant, kStringVerb,
  kDpFormant, kDpChorus, kDpReverb, kDpFormant2, kDpEnsemble, kDpReverb2, kModelCount
};
constexpr double kRate = 48000.0;
constexpr size_t kSlice = 24;

std::unique_ptr<EngineProbe> Kalvo(int model, int polyphony_index = 0) {
  auto probe = std::make_unique<EngineProbe>(talv::CreateKalvoEngine());
  probe->SetChoice(kResonator, model);
  probe->SetChoice(kPolyphony, polyphony_index);
  return probe;
}

// The settings under which each model's fundamental sits on the note: the
// modes and strings harmonic, the FM ratio 1:1 without the feedback that
// detunes the modulator, the reverb light, the chord with its root alone.
void SetInTune(EngineProbe& p, int model) {
  switch (model) {
    case kModal:
      p.params[kStructure] = 0.27f;
      break;
    case kFmVoice:
      p.params[kStructure] = 30.0f / 128.0f;
      p.params[kPosition] = 0.5f;
      break;
    case kSympQuant:
      p.params[kStructure] = 0.0f;  // chord 0: octaves around a unison
      break;
    case kStringVerb:
      p.params[kDamping] = 0.3f;
      [[fallthrough]];
    case kSympathetic:
    case kInharmString:
      p.params[kStructure] = 0.25f;
      break;
    default:
      p.params[kStructure] = 0.2f;  // chord 2: -12, -5, 0, 5, 7, 12, 17, 24
      break;
  }
}

TEST(KalvoEngine, ModalPlaysNote69At440) {
  auto p = Kalvo(kModal);
  p->params[kStructure] = 0.27f;
  p->NoteOn(69, 1.0f);
  const auto out = p->CaptureMono(Samples(1.0), 69.0f);
  ASSERT_TRUE(AllFinite(out));
  const std::vector<float> tail(out.begin() + Samples(0.05), out.end());
  EXPECT_NEAR(Cents(PitchNear(tail, kRate, 440.0), 440.0), 0.0, 3.0);
}

// Every pitched choice, notes 36 to 84 at TUNE 0.5: the fundamental (of the
// mode, string, carrier or chord root) is within 3 cents. Measured on the
// side that carries it: the voices and chord notes alternate between the
// sides, and their mono sum carries parts in opposite phase.
TEST(KalvoEngine, EveryChoiceInTuneOverFourOctaves) {
  for (int model = 0; model < kModelCount; ++model) {
    for (int note = 36; note <= 84; note += 8) {
      auto p = Kalvo(model);
      SetInTune(*p, model);
      p->NoteOn(note, 1.0f);
      std::vector<float> left, right;
      p->Render(Samples(1.2), static_cast<float>(note), &left, &right);
      const double hz = NoteHz(note);
      const size_t from = Samples(0.1);
      const auto& side = AmplitudeAt(left, kRate, from, left.size() - from, hz) >
                                 AmplitudeAt(right, kRate, from, right.size() - from, hz)
                             ? left
                             : right;
      const std::vector<float> tail(side.begin() + from, side.end());
      EXPECT_NEAR(Cents(PitchNear(tail, kRate, hz), hz), 0.0, 3.0) << "model " << model << " note " << note;
    }
  }
}

// The level of a note: its strongest of the first four harmonics, so that a
// pluck that happens to spare the fundamental still counts.
double NoteLevel(const std::vector<float>& x, size_t at, size_t window, int note) {
  double loudest = -INFINITY;
  for (int h = 1; h <= 4; ++h)
    loudest = std::max(loudest, Db(AmplitudeAt(x, kRate, at, window, h * NoteHz(note))));
  return loudest;
}

// Four quick notes on four voices: all four ring together, then all die
// away (the sympathetic strings slowest: they ring long by design).
TEST(KalvoEngine, FourFastNotesRingTogetherAndDecay) {
  const int notes[4] = {60, 61, 62, 63};
  for (int model = 0; model < kModelCount; ++model) {
    auto p = Kalvo(model, 2);
    SetInTune(*p, model);
    if (model >= kDpFormant) p->params[kStructure] = 0.1f;  // chord 1 for four voices: 0, 7, 12
    const bool sympathetic = model == kSympathetic || model == kSympQuant;
    p->params[kDamping] = model == kModal ? 0.5f : (sympathetic ? 0.1f : 0.3f);
    p->params[kOddEven] = 0.0f;
    std::vector<float> out;
    for (int note : notes) {
      p->NoteOn(note, 1.0f);
      p->Render(Samples(0.04), static_cast<float>(note), &out);
    }
    p->Render(Samples(8.0), static_cast<float>(notes[3]), &out);
    ASSERT_TRUE(AllFinite(out)) << model;
    const size_t window = Samples(0.3);
    const size_t late = out.size() - window;
    double levels[4];
    for (int k = 0; k < 4; ++k) levels[k] = NoteLevel(out, Samples(0.16), window, notes[k]);
    const double loudest = *std::max_element(levels, levels + 4);
    // A pluck is a burst of noise under a period long: what it gives a
    // note's first harmonics varies by tens of dB from pluck to pluck (the
    // dispersed strings' four notes lay up to 38 dB apart over 200 states of
    // the generator), where a voice cut off falls silent.
    const bool dispersed = model == kInharmString || model == kStringVerb;
    const double spread = dispersed ? 45.0 : 30.0;
    for (int k = 0; k < 4; ++k)
      EXPECT_GT(levels[k], loudest - spread) << "model " << model << " note " << notes[k];
    EXPECT_LT(RmsDb(out, late), RmsDb(out, Samples(0.16), Samples(0.46)) - 25.0) << "model " << model;
  }
}

// A change of model or polyphony while loud notes ring: nothing undefined,
// no burst (the poly resonator restarts its voices; the chord synth plays
// on through the new effect); the next note plays.
TEST(KalvoEngine, ModelAndPolyphonyChangesRestartCleanly) {
  for (int from = 0; from < kModelCount; ++from) {
    for (int to : {(from + 1) % kModelCount, (from + 5) % kModelCount, from}) {
      auto p = Kalvo(from, 1);
      p->params[kDamping] = 0.9f;
      p->params[kBrightness] = 1.0f;
      std::vector<float> before, change, after, next;
      for (int k = 0; k < 3; ++k) {
        p->NoteOn(40 + 7 * k, 1.0f);
        p->Render(Samples(0.1), 40.0f + 7.0f * k, &before);
      }
      p->SetChoice(kResonator, to);
      if (to == from) p->SetChoice(kPolyphony, 2);
      p->Render(Samples(0.05), 54.0f, &change);
      p->Render(Samples(0.3), 54.0f, &after);
      p->NoteOn(54, 1.0f);
      p->Render(Samples(0.3), 54.0f, &next);
      ASSERT_TRUE(AllFinite(change) && AllFinite(after) && AllFinite(next)) << from << " -> " << to;
      EXPECT_LE(PeakDb(change), std::max(PeakDb(before), PeakDb(after)) + 1.0) << from << " -> " << to;
      EXPECT_GT(PeakDb(next), -30.0) << from << " -> " << to;
    }
  }
}

// The two halves share the effect memory. Whatever one half played, the
// first block after switching to the other is silent, every time.
TEST(KalvoEngine, SwitchingHalvesPlaysNoLeftovers) {
  const int pairs[][2] = {{kStringVerb, kDpReverb}, {kStringVerb, kDpReverb2}, {kDpReverb, kStringVerb},
                          {kDpChorus, kModal},      {kDpEnsemble, kStringVerb}, {kSympathetic, kDpFormant}};
  for (const auto& pair : pairs) {
    auto p = Kalvo(pair[0], 2);
    p->params[kDamping] = 0.9f;
    p->params[kPosition] = 0.9f;
    p->params[kStructure] = 0.6f;
    for (int round = 0; round < 3; ++round) {
      std::vector<float> filled;
      for (int k = 0; k < 4; ++k) {
        p->NoteOn(48 + 5 * k, 1.0f);
        p->Render(Samples(0.15), 48.0f + 5.0f * k, &filled);
      }
      ASSERT_GT(RmsDb(filled, filled.size() - kSlice), -40.0) << pair[0];
      for (int side : {1, 0}) {
        p->SetChoice(kResonator, pair[side]);
        std::vector<float> left, right;
        p->Render(talv::kBlockFrames, 60.0f, &left, &right);
        EXPECT_EQ(PeakDb(left), -INFINITY) << pair[0] << " -> " << pair[side] << " round " << round;
        EXPECT_EQ(PeakDb(right), -INFINITY) << pair[0] << " -> " << pair[side] << " round " << round;
      }
    }
  }
}

// At the top of DAMPING every chord-synth voice holds at full level, struck
// or not; the chorus sweeps its whole cycle (over five seconds) steadily.
TEST(KalvoEngine, HeldChordsRunThroughTheWholeChorusSweep) {
  auto p = Kalvo(kDpChorus);
  p->params[kDamping] = 1.0f;
  p->params[kPosition] = 1.0f;
  std::vector<float> left, right;
  p->Render(Samples(6.0), 60.0f, &left, &right);
  ASSERT_TRUE(AllFinite(left) && AllFinite(right));
  const double start = RmsDb(left, Samples(0.5), Samples(1.5));
  EXPECT_GT(start, -30.0);
  EXPECT_NEAR(RmsDb(left, Samples(5.0), Samples(6.0)), start, 3.0);
}

// The voice renders slices, but a longer call gives the same samples.
TEST(KalvoEngine, OneCallOrSlicesGiveTheSameOutput) {
  // Models without noise: the shared generator would draw differently.
  for (int model : {kModal, kFmVoice, kDpEnsemble}) {
    auto whole = talv::CreateKalvoEngine();
    auto sliced = talv::CreateKalvoEngine();
    EngineProbe probe(talv::CreateKalvoEngine());
    probe.SetChoice(kResonator, model);
    whole->Init();
    sliced->Init();
    whole->NoteOn(60, 0.9f);
    sliced->NoteOn(60, 0.9f);
    std::vector<float> a(480), b(480), ra(480), rb(480);
    whole->Render(probe.params, a.data(), ra.data(), 480, 60.0f);
    for (size_t at = 0; at < 480; at += kSlice)
      sliced->Render(probe.params, b.data() + at, rb.data() + at, kSlice, 60.0f);
    EXPECT_EQ(a, b) << model;
    EXPECT_EQ(ra, rb) << model;
    delete whole;
    delete sliced;
  }
}

// ODD/EVEN 0 is the same mono mix on both sides; velocity sets the level.
TEST(KalvoEngine, WidthAndVelocity) {
  auto p = Kalvo(kModal, 2);
  p->params[kOddEven] = 0.0f;
  std::vector<float> l, r;
  p->NoteOn(60, 1.0f);
  p->Render(Samples(0.2), 60.0f, &l, &r);
  EXPECT_EQ(l, r);

  auto level = [](float velocity) {
    auto q = Kalvo(kFmVoice);
    q->NoteOn(60, velocity);
    return RmsDb(q->CaptureMono(Samples(0.3), 60.0f));
  };
  EXPECT_NEAR(level(1.0f) - level(0.0f), -Db(0.4), 0.5);
}

}  // namespace
}  // namespace talv::testing
