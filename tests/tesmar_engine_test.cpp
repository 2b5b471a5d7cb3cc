#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/engine_info.h"
#include "support/engine_probe.h"
#include "support/signal.h"

namespace talv::testing {
namespace {

constexpr double kRate = 48000.0;
constexpr int kShapeCount = 47;
enum Param { kShape, kTimbre, kColor, kTune, kFine, kVcoDrift, kSignature, kBitDepth, kSampleRate };

const char* ShapeName(int shape) { return kTesmarInfo.params[kShape].choices[shape]; }

// The fundamental implied by the first harmonics near multiples of
// `expected`, each weighted by its level: robust where the fundamental itself
// is weaker than its neighbours.
double HarmonicPitch(const std::vector<float>& x, double expected, int harmonics = 6) {
  double sum = 0.0, weight = 0.0;
  for (int k = 1; k <= harmonics && k * expected < 0.45 * kRate; ++k) {
    const double hz = PitchNear(x, kRate, k * expected);
    const double level = AmplitudeAt(x, kRate, 0, x.size(), hz);
    sum += level * hz / k;
    weight += level;
  }
  return weight > 0.0 ? sum / weight : 0.0;
}

struct Rig {
  explicit Rig(int shape) : probe(CreateTesmarEngine()) { probe.SetChoice(kShape, shape); }
  EngineProbe probe;
};

TEST(TesmarDiag, PitchTable) {
  for (int shape = 0; shape < kShapeCount; ++shape) {
    std::printf("%-12s", ShapeName(shape));
    for (int note = 24; note <= 96; note += 12) {
      Rig r(shape);
      r.probe.NoteOn(note);
      r.probe.Capture(Samples(0.2), static_cast<float>(note));
      const std::vector<float> x = r.probe.Capture(Samples(1.0), static_cast<float>(note));
      std::printf(" %7.1f", Cents(PitchNear(x, kRate, NoteHz(note)), NoteHz(note)));
    }
    std::printf("\n");
  }
}

}  // namespace
}  // namespace talv::testing
namespace talv::testing {
namespace {
TEST(TesmarDiag, Physical) {
  for (int shape : {28, 29, 30, 31}) {
    if (std::getenv("ONLY") && std::atoi(std::getenv("ONLY")) != shape) continue;
    for (int note = 24; note <= 96; note += (std::getenv("STEP") ? std::atoi(std::getenv("STEP")) : 6)) {
      Rig r(shape);
      r.probe.NoteOn(note);
      r.probe.Capture(Samples(0.3), static_cast<float>(note));
      const std::vector<float> x = r.probe.Capture(Samples(1.0), static_cast<float>(note));
      const double f = NoteHz(note);
      std::printf("rms %6.1f %-8s %3d peak %8.2f (%6.1f c)  a(f/2) %6.1f a(f) %6.1f a(2f) %6.1f  near %6.1f c\n", RmsDb(x), ShapeName(shape), note,
                  PeakHz(x, kRate, 0.4 * f, 2.2 * f), Cents(PeakHz(x, kRate, 0.4 * f, 2.2 * f), f),
                  Db(AmplitudeAt(x, kRate, 0, x.size(), f / 2)), Db(AmplitudeAt(x, kRate, 0, x.size(), f)),
                  Db(AmplitudeAt(x, kRate, 0, x.size(), 2 * f)), Cents(HarmonicPitch(x, f), f));
    }
  }
}
}  // namespace
}  // namespace talv::testing
namespace talv::testing {
namespace {
TEST(TesmarDiag, FluteColor) {
  const int shape = std::getenv("ONLY") ? std::atoi(std::getenv("ONLY")) : 31;
  for (int note : {36, 48, 60, 64, 72, 84}) {
    std::printf("%3d:", note);
    for (float color : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
      Rig r(shape);
      r.probe.params[kColor] = color;
      r.probe.NoteOn(note);
      r.probe.Capture(Samples(0.3), static_cast<float>(note));
      const std::vector<float> x = r.probe.Capture(Samples(1.0), static_cast<float>(note));
      std::printf(" %7.1f", Cents(HarmonicPitch(x, NoteHz(note)), NoteHz(note)));
    }
    std::printf("\n");
  }
}
}  // namespace
}  // namespace talv::testing
