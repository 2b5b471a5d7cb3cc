// What reaches the mix below the audio band: asymmetric shapes, drum tails
// and offsets gated by the amp envelope leave no offset and no thump, while
// kicks keep their low end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/audio_engine.h"
#include "core/host.h"
#include "core/project.h"
#include "core/project_format.h"
#include "dsp/denormals.h"
#include "support/engine_probe.h"
#include "support/signal.h"

namespace talv {
namespace {

using testing::Samples;

// Voices are indexed from 0 in code, so 6 is the voice that kKept and the test names would call 7.
constexpr int kDrumVoice = 6;
constexpr int kKickHit = 1;  // the lane mask of the kick, lane 0

// Knob position that selects choice `index`: the first choice lies at 0 and the last at 1, so
// index 5 of 47 gives 5/46, about 0.109. The count must be at least 2, since a single choice would
// divide 0 by 0.
float Choice(int index, int count) { return static_cast<float>(index) / static_cast<float>(count - 1); }

// Plain average, summed in double so that a recording of many seconds does not lose small samples
// to rounding. x must not be empty. It has no window, so a cut-off period at either end leaks in;
// that matters little over the 32 seconds it is used on, while Offset is meant for short
// stretches.
double Mean(const std::vector<float>& x) {
  double sum = 0.0;
  for (float v : x) sum += v;
  return sum / static_cast<double>(x.size());
}

// The offset x stands on over [from, to): its Hann-weighted mean, which a
// partial period of a note cannot disturb.
double Offset(const std::vector<float>& x, size_t from, size_t to) {
  // The range must hold at least one sample. Both bounds are unsigned, so `to` below `from` would
  // wrap to a huge length.
  const double length = static_cast<double>(to - from);
  double sum = 0.0, weights = 0.0;
  for (size_t i = from; i < to; ++i) {
    // The half-sample shift puts the window's samples at the middle of their slots, which keeps
    // the weights symmetric and above zero even at the ends. Over four samples they are 0.146,
    // 0.854, 0.854 and 0.146.
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (static_cast<double>(i - from) + 0.5) / length);
    sum += w * x[i];
    weights += w;
  }
  // Dividing by the summed weights, about half the length, undoes the window's own gain: a signal
  // resting at 0.01 returns 0.01 whatever the range.
  return sum / weights;
}

// The rack with its real engines at their defaults; one voice at a time
// plays through the voice path (engine, amp envelope, drive).
struct Rack {
  // The body runs once the members exist, so the engine can supply the rack whose defaults Reset
  // writes into the project. Build a Rack on the thread that renders with it, because a
  // floating-point mode for denormals belongs to a thread and long decaying tails are where such
  // values appear.
  Rack() {
    dsp::FlushDenormals();
    project->Reset(engine.rack());
  }

  // Appends `seconds` of voice v; `input` feeds every voice's last block
  // with one continuous sine of that many Hz, for an engine that listens to
  // another.
  void Render(int v, double seconds, std::vector<float>& l, std::vector<float>& r, double input = 0.0) {
    VoiceState& voice = engine.voices[v];
    // Rendering goes in whole blocks, so the appended length is rounded up to a multiple of
    // kBlockFrames. Callers use the vectors' real size for the end of a range rather than
    // Samples(seconds).
    for (size_t done = 0; done < Samples(seconds); done += kBlockFrames) {
      // An input of zero leaves the voices' previous blocks untouched, and the phase stands still.
      if (input > 0.0) {
        float block[kBlockFrames];
        for (float& x : block) {
          x = static_cast<float>(0.5 * std::sin(input_phase));
          // The phase lives in the Rack and carries over from block to block and from call to
          // call, so the sine has no step at a seam. Wrapping it at one turn keeps it small, and
          // with it the precision of the sine.
          input_phase = std::fmod(input_phase + 2.0 * std::numbers::pi * input / kSampleRate, 2.0 * std::numbers::pi);
        }
        // The same block goes to both sides of all voices, the rendered one included, so it makes
        // no difference which voice the engine under test picks as its source. It has to be in
        // place before RenderVoice runs.
        for (VoiceState& source : engine.voices) {
          std::copy(block, block + kBlockFrames, source.prev_left);
          std::copy(block, block + kBlockFrames, source.prev_right);
        }
      }
      engine.RenderVoice(v);
      // The voice's output buffers are read one block at a time, so they are appended right after
      // each render and before the next one.
      l.insert(l.end(), voice.out_left, voice.out_left + kBlockFrames);
      r.insert(r.end(), voice.out_right, voice.out_right + kBlockFrames);
    }
  }

  // Declaration order matters here: the engine is built from pointers to the project and the
  // settings, so both must be constructed before it and destroyed after it.
  std::unique_ptr<Project> project = std::make_unique<Project>();
  Settings settings;
  AudioEngine engine{project.get(), &settings};
  double input_phase = 0.0;
};

// One case of a test. The name labels failures and, in the sweep, is the key looked up in kKept.
// The params are pairs of parameter index and knob position, written in order over the defaults,
// so a later pair wins over an earlier one with the same index.
struct Model {
  std::string name;
  std::vector<std::pair<int, float>> params;
  int lanes = 0;  // a drum hit on these lanes instead of a note
};

// Every value of every choice of the voice, the meta-modulator's eight
// algorithms and the drum voice's lanes.
std::vector<Model> Models(const AudioEngine& engine, int v) {
  // Each entry changes one thing and leaves the rest at its default, so the list grows by the sum
  // of the choices and not by their product: two parameters of 3 and 4 choices give 7 models, not
  // 12.
  std::vector<Model> models;
  const Engine& e = *engine.engine(v);
  for (int p = 0; p < e.ParamCount(); ++p) {
    const ParamDescriptor& d = e.ParamTable()[p];
    if (d.kind != ParamKind::Choice) continue;
    for (int c = 0; c < d.choice_count; ++c)
      models.push_back({std::string(d.name) + " " + d.choices[c], {{p, Choice(c, d.choice_count)}}});
  }
  // A negative index means that the voice has no such parameter; the loop's condition then fails
  // at once and adds nothing.
  const int algorithm = FindParamIndexByName(engine.rack(), v, "ALGORITHM");
  // The knob is put in the middle of each eighth of its travel, 0.0625 for algorithm 0 and 0.9375
  // for algorithm 7, well away from the borders where rounding could select a neighbour.
  for (int a = 0; algorithm >= 0 && a < 8; ++a)
    models.push_back({"ALGORITHM " + std::to_string(a), {{algorithm, (a + 0.5f) / 8.0f}}});
  // A drum model sets no parameters. It carries a mask with one bit set, so lane 3 becomes 8, and
  // the tests pass that mask to NoteOn in place of a note number.
  for (int lane = 0; e.IsDrumKit() && lane < e.LaneCount(); ++lane)
    models.push_back({e.LaneName(lane), {}, 1 << lane});
  return models;
}

// The parameter is the voice's index from 0. Both parameterized tests below share it, so the
// single instantiation after them runs each test once per voice.
class EveryModel : public ::testing::TestWithParam<int> {};

// The offset while a note holds, once the note-on and the model change have
// passed.
TEST_P(EveryModel, LeavesNoOffsetAtThreeNotes) {
  const int v = GetParam();
  // One rack serves all the models of the voice, so the engine keeps its running state from one to
  // the next. That is why the measurement starts late and why a release is rendered after each
  // note.
  auto rack = std::make_unique<Rack>();
  for (const Model& model : Models(rack->engine, v)) {
    for (int note : {36, 60, 96}) {
      // Puts the parameters back to their defaults, so that what the previous model changed does
      // not leak into this one. The model's own values go in after it.
      rack->project->Reset(rack->engine.rack());
      float* params = rack->project->voices[v].params;
      for (const auto& [p, value] : model.params) params[p] = value;
      int source = -1;
      // Whether the engine listens to another voice can depend on its parameters, so it is asked
      // once the model's values are in. If it does, it hears a sine at the pitch of the played
      // note; otherwise the input stays off.
      const double input = rack->engine.engine(v)->ModSourceVoice(params, &source) ? testing::NoteHz(note) : 0.0;
      std::vector<float> l, r;
      // A drum model sends its lane mask here, so its three passes strike the same lanes and
      // differ in their labels alone.
      rack->engine.NoteOn(v, model.lanes ? model.lanes : note, true, 0.8f);
      rack->Render(v, 1.0, l, r, input);
      rack->engine.ReleaseVoice(v);
      const std::string what = model.name + " note " + std::to_string(note);
      ASSERT_TRUE(testing::AllFinite(l) && testing::AllFinite(r)) << what;
      // The first quarter second is left out, and the window runs to the true end of the
      // recording. The limit of 0.01 is one hundredth of full scale and holds for either sign.
      EXPECT_LT(std::fabs(Offset(l, Samples(0.25), l.size())), 0.01) << what;
      EXPECT_LT(std::fabs(Offset(r, Samples(0.25), r.size())), 0.01) << what;
      // Appended after the checks and not measured: it lets the release run on before the
      // parameters change for the next pass.
      rack->Render(v, 0.25, l, r, input);
    }
  }
}

// What a model makes its sound, below the audio band too: each case by its
// whole name with the largest swing seen, which it may pass by half before
// the test calls it a change.
struct Kept {
  int voice;         // 1 to 8
  const char* name;  // the case as the sweep names it
  double swing;
  const char* why;
};
// Cases missing from this table are held to the sweep's general limit of 0.03, as are voices
// without entries. Names must match the generated ones to the letter: an entry whose model, knob
// or choice has been renamed no longer matches, and its case falls back to 0.03. No code reads
// `why`; it records the reason for the person who changes a number.
constexpr Kept kKept[] = {
    // Voice 1
    {1, "MODEL CLASSIC VCF, TIMBRE ENV 0", 0.035,
     "each note-on drops the cut-off from eight times the note to a quarter within a block: the filter holds "
     "the square's level of that instant (its sign the square's phase) and lets it go at the closed filter's "
     "pace, over 10 to 20 ms; held closed (TIMBRE 0) it stands on zero and the gate swings 0.0001"},
    {1, "MODEL 6-OP FM I, TUNE 0", 0.037,
     "the tone itself: notes 24 to 48, lowest 33 Hz; a bare sine of that pitch and height, started and "
     "stopped with each note, swings 0.038"},
    {1, "MODEL 6-OP FM I, PITCH ENV 0", 0.082,
     "the tone itself: each note starts four octaves down (8 Hz for note 48) and sweeps up to the note"},
    {1, "MODEL 6-OP FM II, PITCH ENV 0", 0.053,
     "the tone itself: each note starts four octaves down (8 Hz for note 48) and sweeps up to the note"},
    {1, "MODEL 6-OP FM III, HARMONICS 1", 0.112,
     "the patch THUNDER: carriers fixed at 41 and 63 Hz modulated at 13 and 23 Hz, a rumble reaching below "
     "the audio band"},
    {1, "MODEL 6-OP FM III, TUNE 0", 0.063,
     "the tone itself: the pad two octaves down, its lowest partials 25 to 33 Hz at 0.25; its swing halves an "
     "octave up, as a gated tone's does"},
    {1, "MODEL 6-OP FM III, PITCH ENV 0", 0.093,
     "the tone itself: each note starts four octaves down (8 Hz for note 48) and sweeps up to the note"},
    {1, "MODEL SWARM, TUNE 0", 0.060,
     "the tone itself: grains of saws two octaves down, drifting to 21 Hz; its swing halves an octave up"},
    {1, "MODEL FILT NOISE, HARMONICS 0", 0.094,
     "clocked noise through a low-pass: its spectrum reaches DC"},
    {1, "MODEL PARTICLES, HARMONICS 1", 0.088,
     "the tone itself: the spread tunes the resonators up to four octaves below the note (9 Hz for note 48), "
     "and the output's low-pass at the note passes those"},
    {1, "MODEL PARTICLES, TUNE 0", 0.085,
     "the tone itself: two octaves down the resonators spread to 16 Hz"},
    {1, "MODEL PARTICLES, PITCH ENV 0", 0.297,
     "the tone itself: each strike tunes the resonators four octaves and more down (4 Hz for note 48)"},
    {1, "MODEL ANALOG KICK, OUT/AUX 1", 0.066,
     "the synthetic kick's body stands on its own envelope (its wave 0.6 below the middle, 0.3 of its "
     "amplitude added): an envelope played as audio, the push of the hit"},

    // Voice 2
    {2, "SHAPE CLOCKED NSE", 0.068, "sample-and-hold noise clocked at eight times the note: flat from DC up"},
    {2, "SHAPE SUB SQR, TUNE 0", 0.042,
     "the tone itself: at TUNE 0 the phrase sounds two octaves down, its lowest note at 32.7 Hz; the pulse's "
     "fundamental as a bare sine swings up to 0.083"},
    {2, "SHAPE TRI x3, TUNE 0", 0.060,
     "the tone itself: at TUNE 0 the phrase sounds two octaves down, its lowest note at 32.7 Hz; a bare sine "
     "of its level swings up to 0.074"},
    {2, "SHAPE SIN x3, TIMBRE 0", 0.033,
     "the tone itself: TIMBRE 0 tunes one of the three sines two octaves down, 32.7 Hz under the lowest note; "
     "alone as a bare sine it swings up to 0.030"},
    {2, "SHAPE SIN x3, COLOR 0", 0.033,
     "the tone itself: COLOR 0 tunes one of the three sines two octaves down, 32.7 Hz under the lowest note; "
     "alone as a bare sine it swings up to 0.030"},
    {2, "SHAPE SIN x3, TUNE 0", 0.076,
     "the tone itself: at TUNE 0 the phrase sounds two octaves down, its lowest note at 32.7 Hz; a bare sine "
     "of its level swings up to 0.090"},
    {2, "SHAPE TOY, TUNE 1", 0.061,
     "its own aliasing: the 8-bit value held for 257 taps (1494 Hz at TIMBRE 0.5) folds harmonics of notes 84 "
     "and 96 to 6 Hz"},
    {2, "SHAPE ZERO LPF, SAMPLE RATE 0", 0.038,
     "the rate reduction's aliasing: every 64th sample held (1500 Hz) folds note 48's 23rd harmonic, near the "
     "peak TIMBRE sets, to 8.7 Hz"},
    {2, "SHAPE ZERO PKF, SAMPLE RATE 0", 0.038,
     "the rate reduction's aliasing: every 64th sample held (1500 Hz) folds note 48's 23rd harmonic, near the "
     "peak TIMBRE sets, to 8.7 Hz"},
    {2, "SHAPE ZERO BPF, SAMPLE RATE 0", 0.053,
     "the rate reduction's aliasing: every 64th sample held (1500 Hz) folds note 48's 23rd harmonic, near the "
     "peak TIMBRE sets, to 8.7 Hz"},
    {2, "SHAPE ZERO HPF, SAMPLE RATE 0", 0.050,
     "the rate reduction's aliasing: every 64th sample held (1500 Hz) folds note 48's 23rd harmonic, near the "
     "peak TIMBRE sets, to 8.7 Hz"},
    {2, "SHAPE FM, TUNE 0", 0.064,
     "the tone itself: the modulator a tritone up puts a sideband at 0.41 of the note, 13.5 Hz under the "
     "lowest note two octaves down; a bare sine of its level swings up to 0.088"},
    {2, "SHAPE FEEDBACK FM, TUNE 0", 0.161,
     "the tone itself: the modulator a tritone up puts a sideband at 0.41 of the note, 13.5 Hz under the "
     "lowest note two octaves down; a bare sine of its level swings up to 0.158"},
    {2, "SHAPE CHAOTIC FM, TUNE 0", 0.208,
     "the tone itself: the modulator locks to every fourth cycle, a subharmonic at a quarter of the note, "
     "8.2 Hz under the lowest note two octaves down; a bare sine of its level swings 0.20"},
    {2, "SHAPE BOWED, BIT DEPTH 0", 0.036,
     "the bit depth reduction's sound: it rounds the quiet bowed wave to -0.5, 0 and 0.5, a pulse whose mean "
     "moves with the note as the wave's peaks do"},
    {2, "SHAPE STRUCK BELL, TUNE 0", 0.043,
     "the tone itself: the bell's two lowest partials ring ten semitones under the note, 18.3 Hz under the "
     "lowest note two octaves down; an octave higher it swings 0.017"},
    {2, "SHAPE STRUCK DRUM, TUNE 0", 0.036,
     "the tone itself: the drum at 32.7 Hz, the lowest note two octaves down; an octave higher it swings 0.015"},
    {2, "SHAPE TWIN HOLMET, TIMBRE 0", 0.034,
     "white noise through all-pole resonators: its floor reaches down to DC, wider and driven twice as hard "
     "at TIMBRE 0"},
    {2, "SHAPE TWIN HOLMET, TUNE 0", 0.061,
     "white noise through all-pole resonators two octaves down: its floor reaches down to DC"},
    {2, "SHAPE CLOCKED NSE, TIMBRE 0", 0.068,
     "sample-and-hold noise clocked at eight times the note: flat from DC up"},
    {2, "SHAPE CLOCKED NSE, COLOR 0", 0.070,
     "sample-and-hold noise clocked at eight times the note: flat from DC up"},
    {2, "SHAPE CLOCKED NSE, COLOR 1", 0.070,
     "sample-and-hold noise clocked at eight times the note: flat from DC up"},
    {2, "SHAPE CLOCKED NSE, TUNE 0", 0.173,
     "sample-and-hold noise clocked at eight times the note: flat from DC up, the clock two octaves down"},
    {2, "SHAPE CLOCKED NSE, TUNE 1", 0.036, "sample-and-hold noise clocked at eight times the note: flat from DC up"},
    {2, "SHAPE CLOCKED NSE, FINE 0", 0.066, "sample-and-hold noise clocked at eight times the note: flat from DC up"},
    {2, "SHAPE CLOCKED NSE, FINE 1", 0.080, "sample-and-hold noise clocked at eight times the note: flat from DC up"},
    {2, "SHAPE CLOCKED NSE, VCO DRIFT 0", 0.068,
     "sample-and-hold noise clocked at eight times the note: flat from DC up"},
    {2, "SHAPE CLOCKED NSE, VCO DRIFT 1", 0.068,
     "sample-and-hold noise clocked at eight times the note: flat from DC up"},
    {2, "SHAPE CLOCKED NSE, SIGNATURE 0", 0.068,
     "sample-and-hold noise clocked at eight times the note: flat from DC up"},
    {2, "SHAPE CLOCKED NSE, SIGNATURE 1", 0.068,
     "sample-and-hold noise clocked at eight times the note: flat from DC up"},
    {2, "SHAPE CLOCKED NSE, BIT DEPTH 0", 0.071,
     "sample-and-hold noise clocked at eight times the note: flat from DC up"},
    {2, "SHAPE CLOCKED NSE, BIT DEPTH 1", 0.068,
     "sample-and-hold noise clocked at eight times the note: flat from DC up"},
    {2, "SHAPE CLOCKED NSE, SAMPLE RATE 0", 0.064,
     "sample-and-hold noise clocked at eight times the note: flat from DC up"},
    {2, "SHAPE CLOCKED NSE, SAMPLE RATE 1", 0.068,
     "sample-and-hold noise clocked at eight times the note: flat from DC up"},
    {2, "SHAPE DIGI MOD, TUNE 0", 0.062,
     "the tone itself: its carrier at the note, 32.7 Hz under the lowest note two octaves down; a bare sine "
     "of its level swings up to 0.091"},

    // Voice 3

    // Voice 4
    {4, "RESONATOR OMINOUS, GEOMETRY 0", 0.037,
     "the tone itself: at BOW 0 the strike oscillator sounds two octaves below the note, the phrase's first at "
     "32.7 Hz, and starts at once through the filter's pure low-pass; as the note starts a little earlier or "
     "later it swings 0.01 to 0.06, and a bare sine of that pitch and height (0.8) started so 0.03 to 0.07"},
    {4, "RESONATOR OMINOUS, SPACE 0", 0.045,
     "the tone itself: at BOW 0 the strike oscillator sounds two octaves below the note, the phrase's first at "
     "32.7 Hz, and starts at once, here unfiltered; as the note starts a little earlier or later it swings 0.01 "
     "to 0.07, and a bare sine of that pitch and height (1.0) started so 0.03 to 0.08"},
    {4, "RESONATOR OMINOUS, TUNE 0", 0.23,
     "the tone itself: at TUNE 0 the strike oscillator, two octaves below the note at BOW 0, plays the phrase at "
     "8.2 to 33 Hz, and a bare sine of its first fundamental (8.2 Hz, 0.25 high) swings 0.19"},

    // Voice 5
    {5, "RAMP MODE AD", 0.057, "an envelope played as audio: one unipolar rise and fall a note"},
    {5, "RAMP MODE AD, SLOPE 0", 0.043, "as RAMP MODE AD, its rise at its shortest"},
    {5, "RAMP MODE AD, SLOPE 1", 0.058, "as RAMP MODE AD, its fall at its shortest"},
    {5, "RAMP MODE AD, SHAPE 1", 0.067, "as RAMP MODE AD, on bulging flanks that hold more"},
    {5, "RAMP MODE AD, SMOOTHNESS 0", 0.035, "as RAMP MODE AD, smoothed lower and longer"},
    {5, "RAMP MODE AD, SMOOTHNESS 1", 0.085, "as RAMP MODE AD, folded fuller"},
    {5, "RAMP MODE AD, SHIFT/LEVEL 0", 0.055, "as RAMP MODE AD"},
    {5, "RAMP MODE AD, SHIFT/LEVEL 1", 0.058, "as RAMP MODE AD"},
    {5, "RAMP MODE AD, TUNE 0", 0.22,
     "as RAMP MODE AD, two octaves down four times as long: 31 ms at the lowest note"},
    {5, "RAMP MODE AD, FINE 0", 0.059, "as RAMP MODE AD"},
    {5, "RAMP MODE AD, FINE 1", 0.055, "as RAMP MODE AD"},
    {5, "RAMP MODE LOOPING, TUNE 0", 0.036,
     "the tone itself: the phrase two octaves down, its lowest note at 32.7 Hz, each note restarting the slopes; a "
     "bare sine of that pitch and height (0.8) swings 0.02-0.06 as the phase it restarts at goes"},
    {5, "RAMP MODE AR", 0.50, "an envelope played as audio: a step up at the note, down at its release"},
    {5, "RAMP MODE AR, SLOPE 0", 0.50, "as RAMP MODE AR"},
    {5, "RAMP MODE AR, SLOPE 1", 0.50, "as RAMP MODE AR"},
    {5, "RAMP MODE AR, SHAPE 0", 0.50, "as RAMP MODE AR"},
    {5, "RAMP MODE AR, SHAPE 1", 0.50, "as RAMP MODE AR"},
    {5, "RAMP MODE AR, SMOOTHNESS 0", 0.36, "as RAMP MODE AR, the steps rounded by the smoothing"},
    {5, "RAMP MODE AR, SMOOTHNESS 1", 0.50, "as RAMP MODE AR"},
    {5, "RAMP MODE AR, SHIFT/LEVEL 0", 0.50, "as RAMP MODE AR"},
    {5, "RAMP MODE AR, SHIFT/LEVEL 1", 0.50, "as RAMP MODE AR"},
    {5, "RAMP MODE AR, TUNE 0", 0.49, "as RAMP MODE AR"},
    {5, "RAMP MODE AR, TUNE 1", 0.50, "as RAMP MODE AR"},
    {5, "RAMP MODE AR, FINE 0", 0.50, "as RAMP MODE AR"},
    {5, "RAMP MODE AR, FINE 1", 0.50, "as RAMP MODE AR"},
    {5, "OUTPUT MODE GATES, TUNE 0", 0.031,
     "as RAMP MODE LOOPING, TUNE 0: the gates' pulse and triangle at 32.7 Hz at the lowest note, restarted at each"},
    {5, "OUTPUT MODE PHASE, TUNE 0", 0.036, "as RAMP MODE LOOPING, TUNE 0 (the same settings)"},
    {5, "OUTPUT MODE FREQUENCY, SHIFT/LEVEL 0", 0.072,
     "the tone itself: SHIFT/LEVEL 0 picks the ratio set whose fourth channel runs at an eighth of the note, "
     "16.4 Hz at note 48, restarted at each note; a bare sine of that pitch and height (0.4) swings 0.05-0.09"},
    {5, "OUTPUT MODE FREQUENCY, TUNE 0", 0.053,
     "the tone itself: the channels at half and 64/81 of the note sound at 16.4 and 25.8 Hz at the lowest note, "
     "two octaves down; bare sines of those pitches and heights (0.4) swing 0.06-0.11"},
    {5, "OUTPUTS OUT 3, TUNE 0", 0.042,
     "the tone itself: one channel at 32.7 Hz at the lowest note, two octaves down, restarted at each note a fifth "
     "of a cycle in; a bare sine of that pitch and height (0.8) restarted alike swings 0.055"},
    {5, "OUTPUTS OUT 4, TUNE 0", 0.045,
     "the tone itself: one channel at 32.7 Hz at the lowest note, two octaves down, restarted at each note 0.3 of "
     "a cycle in; a bare sine of that pitch and height (0.8) restarted alike swings 0.049"},
    {5, "OUTPUTS 1+3 / 2+4, TUNE 0", 0.036, "as RAMP MODE LOOPING, TUNE 0 (the same settings)"},

    // Voice 6
    {6, "CARRIER SINE, TUNE 0", 0.033,
     "the tone itself: two octaves down the lowest note's partials lie at 33, 65 and 98 Hz (0.26, 0.85, 0.26); "
     "bare sines of those swing 0.013-0.057"},
    {6, "CARRIER TRIANGLE, TUNE 0", 0.062,
     "the tone itself: two octaves down the lowest note's partials lie at 16-114 Hz, the most 0.68 at 65 Hz; bare "
     "sines of those swing 0.015-0.076"},
    {6, "MOD SOURCE OSC SINE, TUNE 0", 0.033, "as CARRIER SINE, TUNE 0 (the same settings)"},
    {6, "MOD SOURCE OSC SQUARE, TUNE 0", 0.042,
     "the tone itself: two octaves down the lowest note's partials lie at 33, 65 and 98 Hz (0.21, 0.98, 0.25); "
     "bare sines of those swing 0.014-0.060"},
    {6, "MOD SOURCE VOICE 1, MODULATR LVL 1", 0.031,
     "the tone itself: MODULATR LVL 1 drives the other voice (the test's 131 Hz sine) into a square that the ring "
     "passes at 1.2; bare sines of its partials swing up to 0.027, the rest is what the ring's 0 Hz difference "
     "tone leaves at each note change"},
    {6, "MOD SOURCE VOICE 2, MODULATR LVL 1", 0.031, "as MOD SOURCE VOICE 1, MODULATR LVL 1 (the same input)"},
    {6, "MOD SOURCE VOICE 3, MODULATR LVL 1", 0.031, "as MOD SOURCE VOICE 1, MODULATR LVL 1 (the same input)"},
    {6, "MOD SOURCE VOICE 4, MODULATR LVL 1", 0.031, "as MOD SOURCE VOICE 1, MODULATR LVL 1 (the same input)"},
    {6, "MOD SOURCE VOICE 5, MODULATR LVL 1", 0.031, "as MOD SOURCE VOICE 1, MODULATR LVL 1 (the same input)"},
    {6, "MOD SOURCE VOICE 6, MODULATR LVL 1", 0.031, "as MOD SOURCE VOICE 1, MODULATR LVL 1 (the same input)"},
    {6, "MOD SOURCE VOICE 7, MODULATR LVL 1", 0.031, "as MOD SOURCE VOICE 1, MODULATR LVL 1 (the same input)"},
    {6, "MOD SOURCE VOICE 8, MODULATR LVL 1", 0.031, "as MOD SOURCE VOICE 1, MODULATR LVL 1 (the same input)"},
    {6, "MOD RATIO 1/4, TIMBRE 1", 0.032,
     "the lowest tone, the modulator at a quarter of the note, 33 Hz at note 48 at 0.98, switched on by the "
     "attack: bare sines of its partials swing 0.026-0.090"},
    {6, "MOD RATIO 1/4, MODULATR LVL 1", 0.035,
     "the lowest tone, the modulator at a quarter of the note, 33 Hz at note 48 at 1.1, switched on by the attack: "
     "bare sines of its partials swing 0.030-0.10"},
    {6, "MOD RATIO 1/4, MOD DETUNE 0", 0.050,
     "the lowest tone, the modulator a semitone under a quarter of the note, 31 Hz at note 48 at 0.78, switched on "
     "by the attack: bare sines of its partials swing 0.026-0.074"},
    {6, "MOD RATIO 1/4, TUNE 0", 0.42,
     "the tone itself: two octaves down the modulator, a quarter of the note, sounds at 8.2 Hz at the lowest note "
     "and passes the ring at 0.86; bare sines of its partials swing 0.41-0.44"},
    {6, "MOD RATIO 1/2, MODULATR LVL 1", 0.032,
     "the tone itself: modulator and carrier both at 65 Hz at note 48, driven into a ring tone of 1.2 there; bare "
     "sines of its partials swing 0.011-0.049"},
    {6, "MOD RATIO 1/2, TUNE 0", 0.25,
     "the tone itself: two octaves down modulator and carrier both sound at 16.4 Hz at the lowest note, a partial "
     "of 1.0; bare sines of its partials swing 0.16-0.24"},
    {6, "MOD RATIO 1, MOD DETUNE 0", 0.033,
     "the ring's difference tone: the modulator a semitone under twice the carrier puts a partial at their "
     "difference, 7.3 Hz at note 48 and 14.7 Hz at note 60, rising with the note; the low cut thins it to 0.04 and "
     "0.13, and bare sines of the partials swing 0.027-0.043"},
    {6, "MOD RATIO 1, TUNE 0", 0.032,
     "the tone itself: two octaves down the lowest note's partials lie at 33 and 65 Hz (0.95, 0.36); bare sines of "
     "those swing 0.022-0.082"},
    {6, "MOD RATIO 3/2, TUNE 0", 0.057,
     "the tone itself: two octaves down the lowest note's partials lie at 16 and 49 Hz (0.19, 0.88); bare sines of "
     "those swing 0.025-0.098"},
    {6, "MOD RATIO 2, TUNE 0", 0.033, "as CARRIER SINE, TUNE 0 (the same settings)"},
    {6, "FREQ SHIFTER OFF, TUNE 0", 0.033, "as CARRIER SINE, TUNE 0 (the same settings)"},
    {6, "ALGORITHM 0, TUNE 0", 0.066,
     "the tone itself: two octaves down the lowest note's partials lie at 16 and 65 Hz (the carrier 0.25, 0.37); "
     "bare sines of those swing 0.037-0.069"},
    {6, "ALGORITHM 1, TUNE 0", 0.037,
     "the tone itself: two octaves down the lowest note's partials lie at 16, 33 and 65 Hz (0.11, 0.19, 0.57); "
     "bare sines of those swing 0.014-0.047"},
    {6, "ALGORITHM 2, TUNE 0", 0.052,
     "the tone itself: two octaves down the lowest note's partials lie at 16-82 Hz, the most 0.42 at 65 Hz; bare "
     "sines of those swing 0.016-0.056"},
    {6, "ALGORITHM 3, TUNE 0", 0.076,
     "the tone itself: two octaves down the lowest note's partials lie at 16, 49 and 82 Hz (0.19, 0.45, 0.41); "
     "bare sines of those swing 0.027-0.071"},
    {6, "ALGORITHM 4, TUNE 0", 0.070,
     "the tone itself: two octaves down the lowest note's partials lie at 16 and 65 Hz (0.23, 0.42); bare sines of "
     "those swing 0.035-0.071"},
    {6, "ALGORITHM 5, TUNE 0", 0.036,
     "the tone itself: two octaves down the lowest note's partials lie at 16-98 Hz, the most 0.80 at 65 Hz; bare "
     "sines of those swing 0.015-0.046"},

    // Voice 7

    // Voice 8
};

// The models of the sweep below: every choice's every value, and each of
// the resonator's models at each polyphony.
std::vector<Model> SweptModels(const AudioEngine& engine, int v) {
  // The result starts with the single-choice models, and the combinations below come on top of
  // them.
  std::vector<Model> models = Models(engine, v);
  const int polyphony = FindParamIndexByName(engine.rack(), v, "POLYPHONY");
  const int resonator = FindParamIndexByName(engine.rack(), v, "RESONATOR");
  // A voice that lacks either parameter has nothing to combine and keeps the plain list.
  if (polyphony < 0 || resonator < 0) return models;
  const ParamDescriptor& poly = engine.engine(v)->ParamTable()[polyphony];
  const ParamDescriptor& model = engine.engine(v)->ParamTable()[resonator];
  for (int m = 0; m < model.choice_count; ++m) {
    for (int p = 0; p < poly.choice_count; ++p) {
      // These names start with the resonator's choice itself, without the word RESONATOR in front,
      // so they stay distinct from the single-choice entries and need their own lines in kKept if
      // they are to have their own limit.
      models.push_back({std::string(model.choices[m]) + " POLYPHONY " + poly.choices[p],
                        {{resonator, Choice(m, model.choice_count)}, {polyphony, Choice(p, poly.choice_count)}}});
    }
  }
  return models;
}

// Each model as it comes, and with each of the voice's knobs turned all the
// way down and all the way up, the others at their defaults: "MODEL" and
// "MODEL, KNOB 0" or "MODEL, KNOB 1".
std::vector<Model> SweptCases(const AudioEngine& engine, int v) {
  // A voice with M models and K knobs yields M * (1 + 2K) cases; 10 models and 12 knobs make 250.
  // Each case later renders several seconds of sound, so a new choice or knob adds noticeably to
  // the test's running time.
  std::vector<Model> cases;
  const Engine& e = *engine.engine(v);
  for (const Model& model : SweptModels(engine, v)) {
    cases.push_back(model);
    for (int p = 0; p < e.ParamCount(); ++p) {
      const ParamDescriptor& d = e.ParamTable()[p];
      // Choices are covered by the models already; here the continuous knobs get their turn.
      if (d.kind == ParamKind::Choice) continue;
      for (int end : {0, 1}) {
        // A fresh copy per case keeps the turns apart: one knob is at its end and the others stay
        // where the model left them.
        Model turned = model;
        // This spelling is the key for kKept, as in "MODEL SWARM, TUNE 0". The end is an int so
        // that it prints as 0 or 1 without decimals.
        turned.name += std::string(", ") + d.name + " " + std::to_string(end);
        // Added last so that it overrides the model's own value if both name the same parameter.
        turned.params.emplace_back(p, static_cast<float>(end));
        cases.push_back(std::move(turned));
      }
    }
  }
  return cases;
}

// A phrase and its tail through the whole voice, low-passed at 10 Hz: what
// a note adds below the audio band, swung by a gate or an envelope over an
// offset, or by an excitation that carries DC. On a rack and a thread of its
// own, whose random word starts afresh: what a case swings is its own,
// whatever ran before.
double Swing(int v, const Model& model) {
  // Written by the thread below and read after its join, which makes the plain variable
  // sufficient. The thread returns a number and leaves the checking to the caller.
  double swing = 0.0;
  std::thread([&] {
    // The rack is built inside the thread, so its constructor's denormal setting is made on the
    // same thread that renders.
    auto rack = std::make_unique<Rack>();
    float* params = rack->project->voices[v].params;
    for (const auto& [p, value] : model.params) params[p] = value;
    int source = -1;
    // The input keeps the pitch of note 48, about 131 Hz, through the whole phrase, so a listening
    // voice meets changing intervals between its own note and what it hears.
    const double input = rack->engine.engine(v)->ModSourceVoice(params, &source) ? testing::NoteHz(48) : 0.0;
    std::vector<float> l, r;
    rack->Render(v, 0.5, l, r, input);  // what runs between notes has settled
    // The release and the next note-on follow each other with no block rendered between them, so
    // the gate moves straight from note to note and the last note alone has a tail. With the
    // lead-in and the tail the recording lasts 0.5 + 4 * 0.5 + 1 = 3.5 seconds. The lead-in stays
    // in it, so a swing while the voice idles counts too.
    for (int note : {48, 60, 72, 55}) {
      rack->engine.NoteOn(v, model.lanes ? model.lanes : note, true, 0.8f);
      rack->Render(v, 0.5, l, r, input);
      rack->engine.ReleaseVoice(v);
    }
    rack->Render(v, 1.0, l, r, input);
    // The worse side decides, so a swing in one channel is not averaged away by a quiet other one.
    swing = std::max(testing::SubsonicSwing(l, kSampleRate), testing::SubsonicSwing(r, kSampleRate));
  }).join();
  return swing;
}

// Renders each case of the voice by itself and compares its swing with a limit, the general one or
// the one derived from kKept. The rack made here renders nothing.
TEST_P(EveryModel, SwingsNothingBelowTheAudioBand) {
  const int v = GetParam();
  const auto rack = std::make_unique<Rack>();  // for the models' names
  for (const Model& model : SweptCases(rack->engine, v)) {
    double limit = 0.03;
    for (const Kept& kept : kKept) {
      // The table counts voices from 1, hence the v + 1. A match replaces the limit instead of
      // adding to it: a recorded 0.060 allows anything below 0.090. Should two entries carry the
      // same name, the later one wins.
      if (kept.voice == v + 1 && model.name == kept.name) limit = 1.5 * kept.swing;
    }
    EXPECT_LT(Swing(v, model), limit) << model.name;
  }
}

// The range excludes its end, so the parameters run from 0 to kVoiceCount - 1.
INSTANTIATE_TEST_SUITE_P(Voices, EveryModel, ::testing::Range(0, kVoiceCount),
                         [](const ::testing::TestParamInfo<int>& v) {
                           // Test names count from 1 like the table, so a failure under Voice2
                           // belongs to the entries that begin with 2.
                           return "Voice" + std::to_string(v.param + 1);
                         });

// Strikes the lanes one after another at full velocity and looks at the third second, when the hit
// should have died away. The weighted mean finds a standing offset. The last sample catches a slow
// remainder that swings around zero and would cancel in the mean. The limit of 2e-4 is about -74
// dB of full scale.
TEST(VoiceDc, DrumHitsLeaveNothingBehind) {
  auto rack = std::make_unique<Rack>();
  const Engine& drums = *rack->engine.engine(kDrumVoice);
  for (int lane = 0; lane < drums.LaneCount(); ++lane) {
    std::vector<float> l, r;
    rack->engine.NoteOn(kDrumVoice, 1 << lane, true, 1.0f);
    rack->Render(kDrumVoice, 3.0, l, r);
    EXPECT_LT(std::fabs(Offset(l, Samples(2.0), l.size())), 2e-4) << drums.LaneName(lane);
    EXPECT_LT(std::fabs(l.back()), 2e-4) << drums.LaneName(lane);
  }
}

// The kick through the voice against the bare engine: the same low end.
TEST(VoiceDc, KickKeepsItsLowEnd) {
  // Both paths must play the same hit for the comparison to hold: the same lane, velocity and
  // parameters, and recordings of equal length.
  auto rack = std::make_unique<Rack>();
  std::vector<float> voice, unused;
  rack->engine.NoteOn(kDrumVoice, kKickHit, true, 1.0f);
  rack->Render(kDrumVoice, 0.5, voice, unused);

  testing::EngineProbe probe(kDefaultEngineFactories[kDrumVoice]());
  // The bare engine gets the very values the rack's voice used, so a difference in level comes
  // from the voice path and not from other settings.
  for (int p = 0; p < kMaxVoiceParams; ++p) probe.params[p] = rack->project->voices[kDrumVoice].params[p];
  probe.NoteOn(kKickHit, 1.0f);
  // Taking the length from the first recording gives both spectra the same number of bins, and so
  // the same bins below 120 Hz.
  const std::vector<float> bare = probe.Capture(voice.size(), 60.0f);

  auto low_end = [](const std::vector<float>& x) {
    const std::vector<double> s = testing::Spectrum(x);
    // The spectrum's bins are taken to span zero to half the sample rate. At 48000 Hz, 4096 bins
    // would lie 5.86 Hz apart, and the sum below would cover bins 1 to 20, up to 117 Hz.
    const double bin_hz = kSampleRate / (2.0 * static_cast<double>(s.size()));
    double energy = 0.0;
    // Bin 0 is skipped: it holds the offset, which the voice path is meant to take away and which
    // must not count as lost bass.
    for (size_t k = 1; k * bin_hz < 120.0; ++k) energy += s[k] * s[k];
    return 10.0 * std::log10(energy);
  };
  // Half a decibel is about 12 percent of energy. The peak is compared as well, because the low
  // end could match while the attack had changed.
  EXPECT_NEAR(low_end(voice), low_end(bare), 0.5);
  EXPECT_NEAR(testing::PeakDb(voice), testing::PeakDb(bare), 0.5);
}

// The amp envelope opens and closes a shape whose mean sits well off zero.
TEST(VoiceDc, SubSquareNoteMakesNoThump) {
  auto rack = std::make_unique<Rack>();
  const int v = 1;
  const int shape = FindParamIndexByName(rack->engine.rack(), v, "SHAPE");
  // The position is built from a fixed index and a fixed number of shapes. If shapes are added or
  // reordered it lands elsewhere, and the assertion on the name below stops the test before it
  // measures the wrong one.
  rack->project->voices[v].params[shape] = Choice(5, 47);
  ASSERT_EQ(rack->engine.engine(v)->ModelText(rack->project->voices[v].params), "SUB SQR");
  for (int note : {48, 60}) {
    // New buffers for each note keep its swing separate: half a second of idling, half a second
    // held and one second of tail.
    std::vector<float> l, r;
    rack->Render(v, 0.5, l, r);  // the shape runs between notes too
    rack->engine.NoteOn(v, note, true, 1.0f);
    rack->Render(v, 0.5, l, r);
    rack->engine.ReleaseVoice(v);
    rack->Render(v, 1.0, l, r);
    // Guards against passing on silence: the note has to peak above a quarter of full scale before
    // its lack of a thump means anything.
    EXPECT_GT(testing::PeakDb(l), -12.0) << note;
    EXPECT_LT(testing::SubsonicSwing(l, kSampleRate), 0.03) << note;
  }
}

// Plays the demo through the complete engine, block by block, and checks the long-term mean of the
// mix and of the separate voices. Checking the stems too finds offsets of opposite sign that would
// cancel in the sum, and names the voice they come from.
TEST(VoiceDc, DemoMixAndStemsCarryNoOffset) {
  auto project = std::make_unique<Project>();
  Settings settings;
  AudioEngine engine(project.get(), &settings);
  project->LoadDemo(engine.rack());
  // The demo is loaded and the engine started before the Play event, so the first rendered block
  // already belongs to the song.
  engine.Start(0);
  engine.HandleEvent({EngineEventType::Play, 0, 0, 0, 0});
  std::vector<float> mix[2], stems[2][kVoiceCount];
  float left[kBlockFrames], right[kBlockFrames];
  for (size_t done = 0; done < Samples(32.0); done += kBlockFrames) {
    // RenderBlock fills the two mix buffers, and the engine's stems are read right after it,
    // before the next block, so that mix and stems cover the same stretch of time.
    engine.RenderBlock(left, right);
    mix[0].insert(mix[0].end(), left, left + kBlockFrames);
    mix[1].insert(mix[1].end(), right, right + kBlockFrames);
    for (int side = 0; side < 2; ++side)
      for (int v = 0; v < kVoiceCount; ++v)
        stems[side][v].insert(stems[side][v].end(), engine.stems[side][v], engine.stems[side][v] + kBlockFrames);
  }
  for (int side = 0; side < 2; ++side) {
    // A silent mix would have no offset either, so the level is checked first. The mean may then
    // reach 0.002, about -54 dB of full scale.
    EXPECT_GT(testing::RmsDb(mix[side]), -30.0);
    EXPECT_LT(std::fabs(Mean(mix[side])), 0.002) << "mix side " << side;
    for (int v = 0; v < kVoiceCount; ++v)
      EXPECT_LT(std::fabs(Mean(stems[side][v])), 0.002) << "voice " << v + 1 << " side " << side;
  }
}

}  // namespace
}  // namespace talv
