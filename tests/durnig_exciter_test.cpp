#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/gate_flags.h"
#include "durnig/contour_envelope.h"
#include "durnig/exciter.h"
#include "durnig/sample_banks.h"
#include "durnig/tables.h"
#include "support/signal.h"

namespace {

using durnig::ContourEnvelope;
using durnig::Exciter;
using dsp::kGateFalling;
using dsp::kGateHigh;
using dsp::kGateRising;
using talv::testing::AllFinite;
using talv::testing::Energy;

constexpr int kBlock = durnig::kBlockSize;

// Runs an exciter for `blocks` blocks: the gate rises in the first block and
// falls after `held` blocks.
std::vector<float> Drive(Exciter& e, int blocks, int held) {
  std::vector<float> out(static_cast<size_t>(blocks) * kBlock);
  dsp::GateFlags flags = dsp::kGateLow;
  for (int b = 0; b < blocks; ++b) {
    flags = dsp::NextGateFlags(flags, b < held);
    e.Process(flags, out.data() + b * kBlock, kBlock);
  }
  return out;
}

Exciter Make(int model, float parameter, float timbre) {
  Exciter e;
  e.Init();
  e.model = model;
  e.parameter = parameter;
  e.timbre = timbre;
  return e;
}

size_t LoudestAt(const std::vector<float>& x, size_t from, size_t to) {
  size_t best = from;
  for (size_t i = from; i < to; ++i)
    if (std::fabs(x[i]) > std::fabs(x[best])) best = i;
  return best;
}

// Rows the tables must pass through: the impulse amplitude and the envelope
// segment length in steps.
TEST(DurnigTables, ImpulseAndEnvelopeTablesFollowTheirRows) {
  const struct {
    int i;
    double amplitude;
    double length;
  } rows[] = {{0, 420.0006, 1},       {32, 193.0866, 12.47},   {64, 88.7693, 71.37},
              {96, 40.8144, 271.08},  {128, 18.7738, 799.14},  {160, 8.6532, 1982.88},
              {192, 4.0272, 4342.41}, {224, 1.9621, 8650.65},  {255, 1.1963, 15710.67},
              {256, 1.1887, 16000}};
  for (const auto& row : rows) {
    EXPECT_NEAR(durnig::kImpulseAmplitude[row.i], row.amplitude, row.amplitude * 1e-5) << row.i;
    EXPECT_NEAR(1.0 / durnig::kEnvelopeIncrement[row.i], row.length, row.length * 1e-5) << row.i;
  }
  for (int i = 1; i < durnig::kCurveSize; ++i) {
    EXPECT_LT(durnig::kImpulseAmplitude[i], durnig::kImpulseAmplitude[i - 1]) << i;
    EXPECT_LT(durnig::kEnvelopeIncrement[i], durnig::kEnvelopeIncrement[i - 1]) << i;
  }
}

TEST(DurnigTables, StiffnessReadAtFullGeometryStaysInTheTable) {
  EXPECT_FLOAT_EQ(durnig::Lookup(durnig::kStiffness, 1.0f), 2.0f);
  EXPECT_FLOAT_EQ(durnig::Lookup(durnig::kStiffness, 0.27f), 0.0f);
  EXPECT_LT(durnig::Lookup(durnig::kStiffness, 0.0f), 0.0f);
}

TEST(DurnigEnvelope, HoldsTheSustainLevelAndReleasesFromWhereItIs) {
  ContourEnvelope env;
  env.Init();
  env.levels[2] = 0.6f;
  float v = env.Process(kGateHigh | kGateRising);
  EXPECT_FLOAT_EQ(v, 0.0f);
  for (int b = 0; b < 4000; ++b) v = env.Process(kGateHigh);
  EXPECT_NEAR(v, 0.6f, 1e-5f);
  // Released, it falls from 0.6 to the end level and stays idle there.
  const float first = env.Process(kGateFalling);
  EXPECT_NEAR(first, 0.6f, 1e-5f);
  for (int b = 0; b < 20000; ++b) v = env.Process(0);
  EXPECT_TRUE(env.Idle());
  EXPECT_FLOAT_EQ(v, 0.0f);
}

TEST(DurnigEnvelope, ReleaseDuringTheAttackStartsFromTheCurrentValue) {
  ContourEnvelope env;
  env.Init();
  env.times[0] = 0.6f;  // a slow attack
  env.Process(kGateHigh | kGateRising);
  float v = 0.0f;
  for (int b = 0; b < 100; ++b) v = env.Process(kGateHigh);
  ASSERT_GT(v, 0.0f);
  ASSERT_LT(v, 1.0f);
  EXPECT_NEAR(env.Process(kGateFalling), v, 1e-4f);
}

TEST(DurnigExciter, StrikeSampleParameterPicksTheHits) {
  // Parameter 1 plays hit 0 alone, 0 hit 8 alone: each stops after its own
  // length at unit speed (timbre 29/72).
  const float unit_speed = 29.0f / 72.0f;
  for (const auto& [parameter, hit] : {std::pair{1.0f, 0}, std::pair{0.0f, 8}}) {
    Exciter e = Make(Exciter::kStrikeSample, parameter, unit_speed);
    const int length = durnig::kStrikeBounds[hit + 1] - durnig::kStrikeBounds[hit];
    const auto out = Drive(e, length / kBlock + 8, 1);
    EXPECT_GT(Energy(out, 0, 2000), 1.0) << hit;
    EXPECT_EQ(Energy(out, length, out.size()), 0.0) << hit;
    // Plays the recording at its own pace and scale (16 bits to half scale).
    EXPECT_NEAR(out[100], durnig::kStrikeBank[durnig::kStrikeBounds[hit] + 100] / 65536.0f, 1e-4f);
  }
}

TEST(DurnigExciter, DelayedImpulseFollowsItsPreImpulse) {
  Exciter e = Make(Exciter::kDelayedImpulse, 0.0f, 1.0f);
  const auto out = Drive(e, 8, 8);
  // The low-pass is nearly open at timbre 1, so the clicks keep their places.
  EXPECT_LT(out[0], 0.0f);
  EXPECT_EQ(LoudestAt(out, 1, out.size()), 63u);
  EXPECT_GT(out[63], 10.0f * std::fabs(out[0]));
}

TEST(DurnigExciter, BouncesStopWithTheGateAndGetCloserWithALowParameter) {
  Exciter e = Make(Exciter::kBounces, 0.0f, 0.7f);
  const int blocks = 4 * 32000 / kBlock;
  const auto out = Drive(e, blocks, blocks / 2);
  std::vector<size_t> hits;
  for (size_t i = 0; i < out.size() / 2; ++i)
    if (std::fabs(out[i]) > 1e-4f && (hits.empty() || i > hits.back() + 90)) hits.push_back(i);
  ASSERT_GE(hits.size(), 6u);
  const size_t last = hits.size() - 1;
  EXPECT_LT(hits[last] - hits[last - 1], (hits[1] - hits[0]) / 2);
  EXPECT_LT(std::fabs(out[hits[last]]), 0.1f * std::fabs(out[hits[0]]));
  EXPECT_LT(Energy(out, out.size() / 2 + 64, out.size()), 1e-9);
}

// Every model with the gate held, then released: the output is finite and
// each one but the strike player while silent makes sound.
TEST(DurnigExciter, EveryModelSoundsAndStaysFiniteAtItsCorners) {
  for (int model = 0; model < Exciter::kModelCount; ++model)
    for (float parameter : {0.0f, 0.5f, 1.0f})
      for (float timbre : {0.0f, 0.5f, 1.0f}) {
        Exciter e = Make(model, parameter, timbre);
        e.variation = 1.0f;
        const auto out = Drive(e, 400, 200);
        EXPECT_TRUE(AllFinite(out)) << model;
        EXPECT_GT(Energy(out, 0, 200 * kBlock), 0.0) << model << " " << parameter << " " << timbre;
        EXPECT_GE(e.damping(), 0.0f);
      }
}

// The breath and the bow's noise run whatever the gate.
TEST(DurnigExciter, NoiseModelsRunWithTheGateLow) {
  for (int model : {Exciter::kNoiseSample, Exciter::kSignNoise}) {
    Exciter e = Make(model, 0.5f, 0.5f);
    e.variation = 0.875f;
    EXPECT_GT(talv::testing::RmsDb(Drive(e, 2000, 0)), -30.0) << model;
  }
}

}  // namespace
