/*
 * Two engines play a selected chord on divide-down oscillators, whose waveform mix is read between
 * the rows of a registration table. The first fades each voice over to a wavetable as MORPH passes
 * that voice's threshold, and puts the voices flagged as root on AUX alone. The second deals
 * alternate notes to OUT and AUX, filters them and runs both through one shared delay line.
 * Buffers are cleared first because several oscillators add into them.
 */
#include "vornel/chord_engine.h"

#include <cmath>
#include <cstring>

#include "dsp/clamp.h"
#include "vornel/pitch.h"
#include "vornel/sine.h"

namespace vornel {
namespace {

using Registration = float[DivideDownOscillator::kRegistration];

// Organ registrations of the chord engine, bright to dark: square, saw,
// saws in octaves, then saws and squares stacked.
constexpr Registration kChordRegistrations[] = {
    {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},     {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {0.5f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f},     {0.33f, 0.0f, 0.33f, 0.0f, 0.33f, 0.0f, 0.0f},
    {0.33f, 0.0f, 0.0f, 0.33f, 0.0f, 0.33f, 0.0f},  {0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f},
    {0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f},     {0.0f, 0.1f, 0.1f, 0.0f, 0.2f, 0.6f, 0.0f},
};

// String-machine registrations, from a plain saw to a plain square.
constexpr Registration kStringRegistrations[] = {
    {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, {0.5f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f},
    {0.4f, 0.0f, 0.2f, 0.0f, 0.4f, 0.0f, 0.0f}, {0.3f, 0.0f, 0.0f, 0.3f, 0.0f, 0.4f, 0.0f},
    {0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 0.7f, 0.0f}, {0.2f, 0.0f, 0.0f, 0.2f, 0.0f, 0.6f, 0.0f},
    {0.0f, 0.2f, 0.1f, 0.0f, 0.2f, 0.5f, 0.0f}, {0.0f, 0.3f, 0.0f, 0.3f, 0.0f, 0.4f, 0.0f},
    {0.0f, 0.4f, 0.0f, 0.3f, 0.0f, 0.3f, 0.0f}, {0.0f, 0.5f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f},
    {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
};

// The registration at position x between rows.
template <size_t kRows>
void Interpolate(const Registration (&rows)[kRows], float x, float* out) {
  // Stopping at the last row but one keeps rows[i + 1] inside the table. Position 2.25 gives row 2
  // plus a quarter of the way to row 3; x must not be negative, or the mix would extrapolate.
  const int i = dsp::TruncClamp(x, 0, static_cast<int>(kRows) - 2);
  const float f = x - static_cast<float>(i);
  for (int k = 0; k < DivideDownOscillator::kRegistration; ++k) out[k] = rows[i][k] + (rows[i + 1][k] - rows[i][k]) * f;
}

// Where each voice crossfades from organ to wavetable: voice 1 first.
constexpr float kCrossfade[ChordTable::kVoices] = {0.55f, 0.47f, 0.49f, 0.51f, 0.53f};

// A note's level falls away above an eighth of the rate.
float HighNoteFade(float f) { return dsp::Clamp(4.0f - 32.0f * f, 0.0f, 1.0f); }

}  // namespace

void ChordEngine::Init(ScratchAllocator* allocator) { chords_.Init(allocator); }

void ChordEngine::Reset() { chords_.Reset(); }

void ChordEngine::Render(const EngineControls& c, float* out, float* aux, size_t size, bool*) {
  morph_ += 0.1f * (c.morph - morph_);
  const float m = morph_;
  chords_.Select(c.harmonics);
  float registration[DivideDownOscillator::kRegistration];
  // MORPH 0 reads the darkest row, and the first row is reached at 0.465, just before the first
  // voice starts to crossfade at 0.47.
  Interpolate(kChordRegistrations, std::fmax(1.0f - 2.15f * m, 0.0f) * 6.999f, registration);
  const uint32_t root = chords_.ComputeVoicing(c.timbre, ratios_, amplitudes_);

  std::memset(out, 0, size * sizeof(float));
  std::memset(aux, 0, size * sizeof(float));
  const float f = 0.998f * NoteToIncrement(c.note);
  // The wavetable position stays at 0 until MORPH 0.535 and nears 1 at the top.
  const float position = std::fmax(2.15f * m - 1.1502501f, 0.0f);
  for (int i = 0; i < kVoices; ++i) {
    // Each fade spans 0.02 of MORPH, as wide as the gap between thresholds, so the voices change
    // over one after another: voice 1 from 0.47 to 0.49, voice 0 last from 0.55 to 0.57.
    const float x = dsp::Clamp(50.0f * (m - kCrossfade[i]), 0.0f, 1.0f);
    float* destination = (root & (1u << i)) ? aux : out;
    const float fi = f * ratios_[i];
    const float organ = HighNoteFade(fi) * (1.0f - x);
    if (x > 0.0f) wavetable_[i].Render(destination, size, 1.004f * fi, amplitudes_[i] * x, position);
    if (organ > 0.0f) organ_[i].Render(registration, destination, size, fi, amplitudes_[i] * organ);
  }
  for (size_t i = 0; i < size; ++i) {
    // OUT takes the root voices before AUX is scaled, so they keep their level in the full chord.
    out[i] += aux[i];
    aux[i] *= 3.0f;
  }
}

void StringMachineEngine::Init(ScratchAllocator* allocator) {
  chords_.Init(allocator);
  line_ = allocator->Allocate<float>(kLine);
}

void StringMachineEngine::Reset() {
  chords_.Reset();
  // Init only allocates the line, so it has to run before this clears it.
  std::memset(line_, 0, kLine * sizeof(float));
  write_ = 0;
}

// The line read `delay` samples back, linearly; `offset` 0 for the OUT half,
// kLine / 2 for the AUX half.
float StringMachineEngine::Tap(int offset, float delay) const {
  // write_ moves downwards, so older samples lie at higher indices. A delay of 20.25 mixes three
  // quarters of the sample 20 back with one quarter of the one 21 back.
  const int whole = static_cast<int>(delay);
  const float fraction = delay - static_cast<float>(whole);
  const float a = line_[((write_ + whole) & (kLine - 1)) ^ offset];
  const float b = line_[((write_ + whole + 1) & (kLine - 1)) ^ offset];
  return a + (b - a) * fraction;
}

void StringMachineEngine::Render(const EngineControls& c, float* out, float* aux, size_t size, bool*) {
  morph_ += 0.1f * (c.morph - morph_);
  chords_.Select(c.harmonics);
  float registration[DivideDownOscillator::kRegistration];
  Interpolate(kStringRegistrations, std::fmax(morph_, 0.0f) * 9.999f, registration);

  std::memset(out, 0, size * sizeof(float));
  std::memset(aux, 0, size * sizeof(float));
  const float f = 0.998f * NoteToIncrement(c.note);
  const float* ratios = chords_.ratios();
  for (int i = 0; i < ChordTable::kNotes; ++i) {
    const float fi = f * ratios[i];
    const float gain = 0.25f * HighNoteFade(fi);
    if (gain > 0.0f) organ_[i].Render(registration, (i & 1) ? aux : out, size, fi, gain);
  }

  // Two low-passes, their outputs spread across OUT and AUX.
  const float cutoff = 2.1956f * NoteToIncrement(c.note) * dsp::SemitonesToRatio(120.0f * c.timbre);
  // The cap holds the coefficient at 0.993, just under 1.
  const float g1 = 6.2831853f * std::fmin(cutoff, 0.158f);
  const float g2 = 6.2831853f * std::fmin(1.5f * cutoff, 0.158f);
  for (size_t i = 0; i < size; ++i) {
    const float first = first_.Step(out[i], g1, 1.0f);
    const float second = second_.Step(aux[i], g2, 1.0f);
    out[i] = 0.66f * first + 0.33f * second;
    aux[i] = 0.33f * first + 0.66f * second;
  }

  // Ensemble: three taps swept by a fast and a slow sine, a third of a cycle
  // apart, the third tap crossing sides.
  constexpr uint32_t kFastIncrement = 589980;
  constexpr uint32_t kSlowIncrement = 67289;
  constexpr uint32_t kFastOffsets[3] = {0, 1417929187u, 2835268395u};
  constexpr uint32_t kSlowOffsets[3] = {0, 1417406496u, 2834745704u};
  constexpr int kAuxHalf = kLine / 2;
  const float amount = 2.0f * std::fabs(c.timbre - 0.5f);
  const float depth = 0.65f * c.timbre + 0.35f;
  auto sine = [](uint32_t phase) { return kSineTable[phase >> 23]; };
  for (size_t i = 0; i < size; ++i) {
    write_ = (write_ - 1) & (kLine - 1);
    line_[write_] = out[i];
    // Flipping the top index bit stores AUX half a ring away from OUT, which needs kLine to be a
    // power of two. Each side overwrites the other's samples after kLine / 2 steps, so delays must
    // stay shorter than that.
    line_[write_ ^ kAuxHalf] = aux[i];
    float delay[3];
    const uint32_t fast_before = fast_phase_, slow_before = slow_phase_;
    fast_phase_ += kFastIncrement;
    slow_phase_ += kSlowIncrement;
    for (int j = 0; j < 3; ++j) {
      // The second and third offsets already include one increment, so they are added to the phase
      // from before the advance: 1417929187 - 589980 is 0.33 of the 32-bit cycle. Overflow of the
      // unsigned phases is the wrap to the next cycle.
      const uint32_t fast = (j == 0 ? fast_phase_ : fast_before) + kFastOffsets[j];
      const uint32_t slow = (j == 0 ? slow_phase_ : slow_before) + kSlowOffsets[j];
      // At full depth the delay swings between 16 and 368 samples, at the least depth, 0.35,
      // between about 130 and 254.
      delay[j] = 192.0f + 16.0f * depth * sine(fast) + 160.0f * depth * sine(slow);
    }
    const float wet_out = 0.33f * (Tap(0, delay[0]) + Tap(0, delay[1]) + Tap(kAuxHalf, delay[2]));
    const float wet_aux = 0.33f * (Tap(kAuxHalf, delay[0]) + Tap(kAuxHalf, delay[1]) + Tap(0, delay[2]));
    // TIMBRE at the middle gives amount 0 and a dry signal, either end half dry plus full wet. The
    // line is fed even when dry, so the taps find recent sound when the effect returns.
    out[i] = out[i] * (1.0f - 0.5f * amount) + amount * wet_out;
    aux[i] = aux[i] * (1.0f - 0.5f * amount) + amount * wet_aux;
  }
}

}  // namespace vornel
