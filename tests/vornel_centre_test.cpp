// Models whose waves stand off zero: the low-pass gate opens and closes on
// them with every note, and nothing of their offset reaches below the audio
// band.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "vornel_rig.h"

namespace talv::testing {
namespace {

struct Case {
  const char* what;
  int model;
  std::vector<Setting> settings;
  // Set before the second and fourth notes, each note a jump of the offset.
  std::vector<Setting> every_other_note = {};
  // A knob an LFO swings every slice, a sine of 1.9 Hz a quarter of its
  // range either way of the middle.
  const char* swung = nullptr;
};

// Renders `samples` at `note` a slice at a time, the case's swung knob
// moved before each; `t` counts the phrase's seconds.
void Play(VornelRig& rig, const Case& c, size_t samples, float note, std::vector<float>* out, double* t) {
  if (!c.swung) return rig.Render(samples, note, out);
  for (size_t done = 0; done < samples; done += kSliceFrames) {
    rig.Set(c.swung, 0.5f + 0.25f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1.9 * *t)));
    rig.Render(kSliceFrames, note, out);
    *t += kSliceFrames / kRate;
  }
}

// A phrase through the gate and its tail, low-passed at 10 Hz.
double GatedSwing(const Case& c) {
  VornelRig rig(c.model);
  for (const Setting& s : c.settings) rig.Set(s.name, s.value);
  std::vector<float> out;
  double t = 0.0;
  Play(rig, c, Samples(0.5), 48.0f, &out, &t);
  const float notes[] = {48.0f, 60.0f, 72.0f, 55.0f};
  for (int i = 0; i < 4; ++i) {
    for (const Setting& s : i % 2 ? c.every_other_note : c.settings) rig.Set(s.name, s.value);
    rig.NoteOn(0.8f);
    Play(rig, c, Samples(0.5), notes[i], &out, &t);
  }
  Play(rig, c, Samples(1.0), 55.0f, &out, &t);
  return SubsonicSwing(out, kRate);
}

TEST(VornelCentre, GatedNotesSwingNothingBelowTheAudioBand) {
  const Case cases[] = {
      // A pulse of 0.9: its levels stand 0.8 of full scale below zero before
      // the filter, the middle 0.3.
      {"CLASSIC VCF narrow pulse", kClassicVcf, {{"MORPH", 0.7f}, {"HARMONICS", 0.35f}}},
      // The square and the pulse in turn, as a locked step of the demo
      // plays them: the offset jumps with the note.
      {"CLASSIC VCF square, then pulse", kClassicVcf, {{"MORPH", 0.4f}, {"HARMONICS", 0.35f}},
       {{"MORPH", 0.72f}}},
      // Full resonance near the note rings through the clips and eats most
      // of the offset that the pulse's levels would give: the jump is
      // mostly not there.
      {"CLASSIC VCF resonant, square then pulse", kClassicVcf,
       {{"MORPH", 0.4f}, {"HARMONICS", 1.0f}, {"TIMBRE", 0.2f}}, {{"MORPH", 0.72f}}},
      // The widest bend of the cosine's phase: OUT stands at 0.5.
      {"PHASE DIST bent", kPhaseDist, {{"MORPH", 1.0f}, {"TIMBRE", 0.0f}}},
      {"PHASE DIST", kPhaseDist, {}},
      // A small orbit reads nearly one height: a note is nearly all offset.
      {"WAVE TERRAIN small orbit", kWaveTerrain, {{"TIMBRE", 0.0f}}},
      {"WAVE TERRAIN", kWaveTerrain, {}},
      // The decay envelope sweeps the orbit across the terrain from each
      // note on: the offset moves with it.
      {"WAVE TERRAIN swept", kWaveTerrain, {{"TIMBRE ENV", 0.0f}, {"MORPH ENV", 0.0f}}},
      // An LFO moves the orbit's radius, its offset or the terrain under it
      // every slice: the offset moves with it all the while.
      {"WAVE TERRAIN, TIMBRE swung", kWaveTerrain, {}, {}, "TIMBRE"},
      {"WAVE TERRAIN, MORPH swung", kWaveTerrain, {}, {}, "MORPH"},
      {"WAVE TERRAIN, HARMONICS swung", kWaveTerrain, {}, {}, "HARMONICS"},
      // MORPH near its top squeezes the orbit against the terrain's edge,
      // where AUX's middle turns within a few hundredths of the offset the
      // decay envelope sweeps back.
      {"WAVE TERRAIN at the edge, swept", kWaveTerrain,
       {{"HARMONICS", 0.7f}, {"MORPH", 0.9f}, {"MORPH ENV", 0.9f}, {"LPG DECAY", 0.85f}, {"OUT/AUX", 1.0f}}},
      // The bend swept by each envelope, and by the pitch's rise from four
      // octaves up: faster than whole periods can measure.
      {"PHASE DIST timbre swept", kPhaseDist, {{"TIMBRE ENV", 0.0f}}},
      {"PHASE DIST bend swept", kPhaseDist, {{"MORPH ENV", 1.0f}}},
      {"PHASE DIST pitch swept", kPhaseDist, {{"PITCH ENV", 1.0f}}},
      // The arpeggio's synced square: its sync cuts the slave's cycle short
      // of its high half across the lower half of MORPH (all but -1 at 0).
      {"CHIPTUNE sync 0", kChiptune, {{"MORPH", 0.0f}}},
      {"CHIPTUNE sync 0.1", kChiptune, {{"MORPH", 0.1f}}},
      {"CHIPTUNE sync 0.2", kChiptune, {{"MORPH", 0.2f}}},
      {"CHIPTUNE sync 0.3", kChiptune, {{"MORPH", 0.3f}}},
      {"CHIPTUNE sync 0.4", kChiptune, {{"MORPH", 0.4f}}},
      {"CHIPTUNE sync 1", kChiptune, {{"MORPH", 1.0f}}},
      {"CHIPTUNE sync swept", kChiptune, {{"MORPH ENV", 0.0f}}},
      // Its own envelope shapes the notes (the gate stands aside).
      {"CHIPTUNE sync 0, own envelope", kChiptune, {{"MORPH", 0.0f}, {"TIMBRE ENV", 0.0f}}},
      // The square voice narrows as TIMBRE falls, the ramp voice holds high
      // as MORPH rises.
      {"VIRTUAL ANLG square narrowed", kVirtualAnalog, {{"TIMBRE ENV", 0.0f}}},
      {"VIRTUAL ANLG narrow square", kVirtualAnalog, {{"TIMBRE", 0.1f}}},
      {"VIRTUAL ANLG ramp held", kVirtualAnalog, {{"MORPH ENV", 1.0f}}},
      {"VIRTUAL ANLG synced", kVirtualAnalog, {{"TIMBRE", 0.8f}, {"MORPH", 0.8f}}},
      // Sidebands on 0 Hz: the carrier twice the modulator, and feedback
      // folding the carrier's sums and differences down.
      {"2-OP FM octave below", kTwoOpFm, {{"HARMONICS", 0.0f}}},
      {"2-OP FM frequency feedback", kTwoOpFm, {{"MORPH", 0.0f}}},
      {"2-OP FM phase feedback", kTwoOpFm, {{"MORPH", 1.0f}}},
      {"2-OP FM phase feedback swept", kTwoOpFm, {{"MORPH ENV", 1.0f}}},
      // The voiced pulse rises before it swings below zero, and a high note
      // cuts it short of its swing; the frames' gains step the words with
      // every syllable, the gate the vowels with every note.
      {"SPEECH words", kSpeech, {}},
      {"SPEECH words, slow clock", kSpeech, {{"TIMBRE", 0.0f}}},
      {"SPEECH words, high", kSpeech, {{"TUNE", 1.0f}}},
      {"SPEECH excitation, high", kSpeech, {{"TUNE", 1.0f}, {"OUT/AUX", 1.0f}}},
      {"SPEECH vowels, high", kSpeech, {{"HARMONICS", 0.3f}, {"TUNE", 1.0f}}},
  };
  for (const Case& c : cases) EXPECT_LT(GatedSwing(c), 0.03) << c.what;
}

}  // namespace
}  // namespace talv::testing
