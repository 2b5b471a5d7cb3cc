/*
 * Turns stored knob positions, mostly 0..1, into labels, times, rates and LFO values, and MIDI
 * notes into names and drum lanes. Display and playback share the same rounding and curves, so the
 * text shown for a choice or an LFO rate agrees with the value in use. Nothing here keeps state,
 * and out-of-range positions are pinned before they reach a table.
 */
#include "core/param_descriptor.h"

#include <cmath>
#include <cstdio>

#include "core/lfo_settings.h"
#include "dsp/clamp.h"

namespace talv {
namespace {

const char* const kEnvelopeLabels[] = {"OFF", "ADSR"};

constexpr ParamDescriptor kCommonParams[kCommonParamCount] = {
    {"AMP ENVELOPE", "ENV", ParamKind::Choice, 0.0f, 2, kEnvelopeLabels},
    {"ATTACK", "ATK", ParamKind::Time, 0.05f, 0, nullptr},
    {"DECAY", "DEC", ParamKind::Time, 0.55f, 0, nullptr},
    {"SUSTAIN", "SUS", ParamKind::Percent, 0.7f, 0, nullptr},
    {"RELEASE", "REL", ParamKind::Time, 0.5f, 0, nullptr},
    {"GLIDE", "GLIDE", ParamKind::Percent, 0.0f, 0, nullptr},
    {"DRIVE", "DRIVE", ParamKind::Percent, 0.0f, 0, nullptr},
};

struct Division {
  const char* label;
  float beats;
};
// Longest first, with beats counted in quarter notes. The position in this table is what a synced
// rate knob selects, so moving a row changes the meaning of stored rates.
constexpr Division kDivisions[kLfoDivisionCount] = {
    {"16 BAR", 64.0f}, {"8 BAR", 32.0f},       {"4 BAR", 16.0f}, {"2 BAR", 8.0f},
    {"1 BAR", 4.0f},   {"1/2", 2.0f},          {"1/4", 1.0f},    {"1/4T", 2.0f / 3.0f},
    {"1/8", 0.5f},     {"1/8T", 1.0f / 3.0f},  {"1/16", 0.25f},  {"1/16T", 1.0f / 6.0f},
    {"1/32", 0.125f}};

constexpr int kDrumLow[17] = {1, 1, 2, 2, 2, 2, 8, 4, 8, 4, 8, 4, 8, 8, 4, 8, 4};
constexpr int kDrumPitchClass[12] = {1, 1, 2, 2, 2, 8, 4, 8, 4, 8, 4, 8};
const char* const kNoteNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                    "F#", "G",  "G#", "A",  "A#", "B"};

// floor() as an int that never converts a non-finite or huge value.
int SafeFloor(double v) {
  // NaN needs its own test because both comparisons below are false for it.
  if (std::isnan(v)) return 0;
  if (v > 1e6) return 1000000;
  if (v < -1e6) return -1000000;
  return static_cast<int>(std::floor(v));
}

using dsp::Clamp01;

int SyncDivision(float rate) {
  // Rounds to the nearest of 13 divisions: 0.5 gives 6.5, floored to 6, "1/4".
  const int k = SafeFloor(static_cast<double>(rate) * 12.0 + 0.5);
  return k < 0 ? 0 : (k > 12 ? 12 : k);
}

}  // namespace

const ParamDescriptor* CommonParamTable() { return kCommonParams; }

int ChoiceIndex(float x, int count) {
  if (count < 2) return 0;
  // Adding 0.5 before the floor picks the nearest label: with three labels, 0.5 gives 1.5, so
  // index 1, and 0.8 gives 2.1, so index 2.
  const int i = SafeFloor(static_cast<double>(count - 1) * x + 0.5);
  return i < 0 ? 0 : (i > count - 1 ? count - 1 : i);
}

std::string FormatParamValue(const ParamDescriptor& d, float x) {
  char text[32];
  text[0] = 0;
  switch (d.kind) {
    case ParamKind::Percent: {
      const int n = x < 0.0f || std::isnan(x) ? 0 : SafeFloor(std::fmin(x, 1.0f) * 100.0f + 0.5f);
      std::snprintf(text, sizeof text, "%d", n);
      break;
    }
    case ParamKind::Bipolar:
      // The offset is -100 plus 0.5 for rounding: 0.75 gives 50.5, shown as +50. Semitones, cents
      // and signed steps below work the same way around their own centres of -24, -50 and -4.
      std::snprintf(text, sizeof text, "%+d", SafeFloor(200.0 * x - 99.5));
      break;
    case ParamKind::Choice:
      if (!d.choices) return "";
      return d.choices[d.choice_count < 2 ? 0 : ChoiceIndex(x, d.choice_count)];
    case ParamKind::Semitones:
      std::snprintf(text, sizeof text, "%+dst", SafeFloor(48.0 * x - 23.5));
      break;
    case ParamKind::Cents:
      std::snprintf(text, sizeof text, "%+dc", SafeFloor(100.0 * x - 49.5));
      break;
    case ParamKind::Time: {
      // Exponential from 1 ms to 10 s: 0.5 gives 100 ms. KnobToSeconds uses the same curve, so a
      // change here belongs there as well.
      const float t = std::pow(10000.0f, Clamp01(x));
      if (t < 1000.0f)
        std::snprintf(text, sizeof text, "%dms", static_cast<int>(t + 0.5f));
      else
        std::snprintf(text, sizeof text, "%.2fs", t / 1000.0f);
      break;
    }
    case ParamKind::SignedSteps:
      std::snprintf(text, sizeof text, "%+d", SafeFloor(8.0 * x - 3.5));
      break;
  }
  return text;
}

float KnobToSeconds(float x) { return std::pow(10000.0f, Clamp01(x)) * 0.001f; }

std::string NoteName(int note) {
  int r = note % 12;
  if (r < 0) r += 12;
  char text[16];
  std::snprintf(text, sizeof text, "%s%d", kNoteNames[r], note / 12 - 1);
  return text;
}

float LfoRateHz(const LfoSettings& lfo, float bpm) {
  // Beats per second divided by the beats in one cycle: 120 BPM at "1/4T" gives 2 / (2/3) = 3 Hz.
  if (lfo.sync) return bpm / 60.0f / kDivisions[SyncDivision(lfo.rate)].beats;
  // Free rates run from 0.02 Hz to 40 Hz; LfoRateText repeats this formula for the display.
  return 0.02f * std::pow(2000.0f, Clamp01(lfo.rate));
}

std::string LfoRateText(const LfoSettings& lfo) {
  if (lfo.sync) return kDivisions[SyncDivision(lfo.rate)].label;
  const float h = 0.02f * std::pow(2000.0f, Clamp01(lfo.rate));
  char text[16];
  if (h < 1.0f)
    std::snprintf(text, sizeof text, "%.2fHz", h);
  else if (h < 10.0f)
    std::snprintf(text, sizeof text, "%.1fHz", h);
  else
    std::snprintf(text, sizeof text, "%dHz", static_cast<int>(h + 0.5f));
  return text;
}

float LfoShapeValue(int shape, float p, float previous, float current) {
  switch (shape) {
    case 0: return std::sin(6.2831855f * p);
    case 1: return p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p;
    case 2: return 2.0f * p - 1.0f;
    case 3: return 1.0f - 2.0f * p;
    case 4: return p < 0.5f ? 1.0f : -1.0f;
    case 5: return current;
    // Shape 5 holds the current random value for the whole cycle, while shape 6 eases from the
    // previous one to it: at p = 0.5 the weight is 0.25 * 2 = 0.5, exactly halfway.
    case 6: return previous + (current - previous) * p * p * (3.0f - 2.0f * p);
    default: return 0.0f;
  }
}

int DrumNoteToLanes(int note) {
  // Notes 35..51 have their own table; others fall back to the pitch class. So 48 gives 8, though
  // 60, also a C, gives 1.
  if (note >= 35 && note <= 51) return kDrumLow[note - 35];
  int r = note % 12;
  if (r < 0) r += 12;
  return kDrumPitchClass[r];
}

}  // namespace talv
