/*
 * Calls the small numeric and memory helpers directly and compares them with closed-form values or
 * exact addresses. Each test builds its own objects, so tests share no state. Within the selector
 * and scratch tests the order of calls matters, because every result depends on what the calls
 * before it left behind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "dsp/semitones.h"
#include "vornel/band_limit.h"
#include "vornel/hysteresis_selector.h"
#include "vornel/pitch.h"
#include "vornel/scratch_allocator.h"
#include "vornel/sine.h"

namespace vornel {
namespace {

TEST(VornelSine, TableReadsAndPhaseModulation) {
  EXPECT_FLOAT_EQ(Sine(0.25f), 1.0f);
  EXPECT_NEAR(Sine(0.75f), -1.0f, 1e-6);
  // 1u << 30 is a quarter of the 32-bit phase range, hence the peak; 0xFFFFFFFF is the last phase
  // before the wrap, just short of a full cycle.
  EXPECT_FLOAT_EQ(SinePm(1u << 30), 1.0f);
  EXPECT_NEAR(SinePm(0xFFFFFFFFu), 0.0f, 1e-5);
  // A quarter turn further is the cosine.
  for (float x : {0.0f, 0.1f, 0.33f, 0.7f}) EXPECT_NEAR(Sine(x + 0.25f), std::cos(6.2831853f * x), 1e-4);
  // Offsets of whole and negative cycles land where the float phase does.
  for (float m : {-3.75f, -0.25f, 0.0f, 0.125f, 1.5f, 20.3f}) {
    const uint32_t base = 0x12345678u;
    // The unsigned sum wraps modulo 2^32, which drops whole cycles: base is about 0.071 cycles, so
    // m = -3.75 gives -3.679, the same angle as 0.321.
    const double expected = std::sin(6.283185307 * (base / 4294967296.0 + m));
    EXPECT_NEAR(SinePm(base + PhaseOffset(m)), expected, 2e-4) << m;
  }
  // Out-of-range and non-finite offsets stay defined.
  SinePm(PhaseOffset(1e30f));
  SinePm(PhaseOffset(std::numeric_limits<float>::quiet_NaN()));
}

TEST(VornelPitch, RatiosAndIncrements) {
  EXPECT_EQ(dsp::SemitonesToRatio(0.0f), 1.0f);
  EXPECT_FLOAT_EQ(dsp::SemitonesToRatio(12.0f), 2.0f);
  EXPECT_NEAR(dsp::SemitonesToRatio(-128.0f), std::exp2(-128.0 / 12.0), 1e-9);
  // The input and the expected value lie 0.003 semitones apart, a relative gap of about 1.7e-4,
  // which fits inside the 2e-4 tolerance.
  EXPECT_NEAR(dsp::SemitonesToRatio(127.999f), std::exp2(127.996 / 12.0), 2e-4 * std::exp2(127.996 / 12.0));
  EXPECT_NEAR(NoteToIncrement(69.0f), 440.0 / 47872.34, 1e-8);
  // Notes are limited at the top, so 200 and 136 yield one increment.
  EXPECT_EQ(NoteToIncrement(200.0f), NoteToIncrement(136.0f));
  EXPECT_GT(NoteToIncrement(-500.0f), 0.0f);
  EXPECT_GT(NoteToIncrement(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST(VornelSelector, HysteresisAroundTheMidpoints) {
  HysteresisSelector s{24, 0.05f, 1.0f, 0.0f, 3};
  // The index leaves 3 only above 3.5 + 0.05 and leaves 4 only below 3.5 - 0.05, so 3.46 still
  // reads 4.
  EXPECT_EQ(s.Process(3.54f), 3);
  EXPECT_EQ(s.Process(3.56f), 4);
  EXPECT_EQ(s.Process(3.46f), 4);
  EXPECT_EQ(s.Process(3.44f), 3);
  EXPECT_EQ(s.Process(-1e9f), 0);
  EXPECT_EQ(s.Process(1e9f), 23);
  EXPECT_EQ(s.Process(std::numeric_limits<float>::infinity()), 23);
  // NaN gives index 0 instead of holding the 23 selected just before.
  EXPECT_EQ(s.Process(std::numeric_limits<float>::quiet_NaN()), 0);
  // The base shifts the control by whole indices.
  HysteresisSelector model{24, 0.05f, 23.0f, 0.0f, 0};
  EXPECT_EQ(model.Process(0.0f, 8), 8);
  // -1 scaled by 23 plus the base 8 is -15, which clamps to 0.
  EXPECT_EQ(model.Process(-1.0f, 8), 0);
}

TEST(VornelScratch, BumpsUntilFullThenRefuses) {
  alignas(kScratchAlignment) uint8_t block[kScratchSize] = {};
  ScratchAllocator a(block, kScratchSize);
  EXPECT_EQ(a.Allocate(16), block);
  EXPECT_EQ(a.Allocate<float>(4), reinterpret_cast<float*>(block + 16));
  EXPECT_EQ(a.free, kScratchSize - 32);
  EXPECT_EQ(a.Allocate(a.free), block + 32);
  EXPECT_EQ(a.free, 0u);
  EXPECT_EQ(a.Allocate(4), nullptr);
  // A zero-size request on a full block yields the end pointer, so null means refusal only.
  EXPECT_EQ(a.Allocate(0), block + kScratchSize);
  a.Rewind();
  EXPECT_EQ(a.free, kScratchSize);
  // A refused request must not move the pointer: the next one still starts at the block's
  // beginning.
  EXPECT_EQ(a.Allocate(kScratchSize + 1), nullptr);
  EXPECT_EQ(a.Allocate(8), block);
}

TEST(VornelBandLimit, CorrectionsJoinTheirEnds) {
  // A step fully elapsed owes nothing to the next sample; one just happening
  // owes the whole half-step to it.
  EXPECT_FLOAT_EQ(StepThis(1.0f) - StepNext(1.0f), 0.5f);
  EXPECT_FLOAT_EQ(StepNext(0.0f), -0.5f);
  EXPECT_FLOAT_EQ(SlopeNext(1.0f), 0.0f);
  EXPECT_FLOAT_EQ(SlopeThis(0.0f), 0.0f);
}

}  // namespace
}  // namespace vornel
