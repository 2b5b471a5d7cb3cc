#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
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
