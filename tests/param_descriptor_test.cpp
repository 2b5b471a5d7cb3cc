/*
 * Pins the conversions between stored numbers and what they mean: parameter and LFO texts, knob
 * times, LFO waveforms, drum lanes, lock encoding and step lengths. The functions are called
 * directly with edge, out-of-range and non-finite inputs, with no engine or page involved.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/param_descriptor.h"
#include "core/project.h"

namespace talv {
namespace {

const char* const kFour[] = {"A", "B", "C", "D"};

TEST(FormatParamValue, TextsByKind) {
  struct Case {
    ParamKind kind;
    float x;
    const char* text;
  } cases[] = {
      {ParamKind::Percent, -0.3f, "0"},     {ParamKind::Percent, 1.7f, "100"},
      {ParamKind::Percent, 0.5f, "50"},     {ParamKind::Bipolar, 0.5f, "+0"},
      {ParamKind::Bipolar, 1.0f, "+100"},   {ParamKind::Bipolar, 0.0f, "-100"},
      {ParamKind::Semitones, 0.5f, "+0st"}, {ParamKind::Semitones, 0.0f, "-24st"},
      {ParamKind::Semitones, 1.0f, "+24st"}, {ParamKind::Cents, 0.0f, "-50c"},
      {ParamKind::Cents, 1.0f, "+50c"},     {ParamKind::Time, 0.0f, "1ms"},
      {ParamKind::Time, 0.7f, "631ms"},     {ParamKind::Time, 1.0f, "10.00s"},
      {ParamKind::SignedSteps, 0.0f, "-4"}, {ParamKind::SignedSteps, 1.0f, "+4"},
      {ParamKind::Choice, 1.0f / 3.0f, "B"}, {ParamKind::Choice, 1.2f, "D"},
      {ParamKind::Choice, -5.0f, "A"},
  };
  // Inputs outside 0..1 are clamped first, so 1.7 reads as 100. A choice scales by the last index,
  // so 1/3 of 3 gives index 1, "B". Time is exponential: 0.7 is 0.001 s times 10 to the power 2.8,
  // about 631 ms.
  for (const auto& c : cases) {
    ParamDescriptor d{"X", "X", c.kind, 0.0f, c.kind == ParamKind::Choice ? 4 : 0,
                      c.kind == ParamKind::Choice ? kFour : nullptr};
    EXPECT_EQ(FormatParamValue(d, c.x), c.text) << static_cast<int>(c.kind) << " " << c.x;
  }
}

TEST(FormatParamValue, NonFiniteValuesGiveBoundedTexts) {
  for (ParamKind kind : {ParamKind::Percent, ParamKind::Bipolar, ParamKind::Semitones,
                         ParamKind::Cents, ParamKind::Time, ParamKind::SignedSteps,
                         ParamKind::Choice}) {
    ParamDescriptor d{"X", "X", kind, 0.0f, 4, kFour};
    // 1e30 printed in full would take 31 digits, and an unchecked NaN could become any table
    // index.
    for (float x : {NAN, INFINITY, -INFINITY, 1e30f}) EXPECT_LT(FormatParamValue(d, x).size(), 16u);
  }
}

TEST(ParamHelpers, NoteNamesAndKnobTimes) {
  // The octave is the note divided by 12, less one: 127 is 10 times 12 plus 7, so G in octave 9.
  EXPECT_EQ(NoteName(60), "C4");
  EXPECT_EQ(NoteName(0), "C-1");
  EXPECT_EQ(NoteName(127), "G9");
  EXPECT_NEAR(KnobToSeconds(0.0f), 0.001f, 1e-6f);
  EXPECT_NEAR(KnobToSeconds(0.5f), 0.1f, 1e-5f);
  EXPECT_NEAR(KnobToSeconds(1.0f), 10.0f, 1e-3f);
}

TEST(ParamHelpers, LfoRates) {
  LfoSettings lfo;
  lfo.rate = 0.0f;
  EXPECT_EQ(LfoRateText(lfo), "0.02Hz");
  lfo.rate = 1.0f;
  EXPECT_EQ(LfoRateText(lfo), "40Hz");
  lfo.sync = 1;
  lfo.rate = 0.5f;
  EXPECT_EQ(LfoRateText(lfo), "1/4");
  // With sync on, the rate follows the tempo: a quarter note lasts half a second at 120 bpm, hence
  // 2 Hz.
  EXPECT_NEAR(LfoRateHz(lfo, 120.0f), 2.0f, 1e-5f);
  lfo.rate = NAN;
  EXPECT_EQ(LfoRateText(lfo), "16 BAR");
}

TEST(ParamHelpers, LfoShapes) {
  EXPECT_NEAR(LfoShapeValue(0, 0.25f, 0, 0), 1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(LfoShapeValue(1, 0.0f, 0, 0), -1.0f);
  EXPECT_FLOAT_EQ(LfoShapeValue(1, 0.5f, 0, 0), 1.0f);
  EXPECT_FLOAT_EQ(LfoShapeValue(3, 0.0f, 0, 0), 1.0f);
  EXPECT_FLOAT_EQ(LfoShapeValue(4, 0.6f, 0, 0), -1.0f);
  // Shape 5 holds the last argument as it is, while shape 6 is halfway from -1 to 1 at phase 0.5.
  EXPECT_FLOAT_EQ(LfoShapeValue(5, 0.3f, 0.1f, 0.7f), 0.7f);
  EXPECT_FLOAT_EQ(LfoShapeValue(6, 0.5f, -1.0f, 1.0f), 0.0f);
  EXPECT_FLOAT_EQ(LfoShapeValue(9, 0.5f, -1.0f, 1.0f), 0.0f);
}

TEST(ParamHelpers, DrumLanes) {
  struct {
    int note, lanes;
  } cases[] = {{36, 1}, {38, 2}, {42, 4}, {41, 8}, {51, 4}, {60, 1}, {71, 8}, {-1, 8}, {-12, 1}};
  // These results depend on the note within its octave: 36 and 60 agree, and -1 must wrap to 11,
  // like 71, where C++'s remainder would stay negative.
  for (auto c : cases) EXPECT_EQ(DrumNoteToLanes(c.note), c.lanes) << c.note;
}

TEST(ParamLocks, EncodeAndDecode) {
  EXPECT_EQ(LockValue(65534), 1.0f);
  EXPECT_EQ(LockValue(0), 0.0f);
  // Full scale is 65534, not 65535, and input outside 0..1 is clamped to the ends.
  EXPECT_EQ(MakeLock(1.0f), 65534);
  EXPECT_EQ(MakeLock(2.0f), 65534);
  EXPECT_EQ(MakeLock(-1.0f), 0);
  EXPECT_EQ(MakeLock(NAN), 0);
}

TEST(ParamHelpers, StepTicksBySpeed) {
  EXPECT_EQ(StepTicks(0), 96.0);
  EXPECT_EQ(StepTicks(2), 24.0);
  EXPECT_EQ(StepTicks(4), 6.0);
  // A speed past the last entry takes the last one's length.
  EXPECT_EQ(StepTicks(9), 6.0);
}

}  // namespace
}  // namespace talv
