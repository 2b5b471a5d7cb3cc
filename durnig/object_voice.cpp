/*
 * Turns patch settings and a gate into a struck, blown and bowed excitation and rings it through
 * either the modal resonator or the strings. Each block sets the contour, runs the exciters on one
 * shared set of gate flags, mixes them into raw, then passes raw on to produce centre and sides.
 * The envelope and strength ramps, the gate flags and the DC filter carry over between blocks, so
 * blocks must arrive in order. The strike buffer is used twice, in the mix and again after the
 * resonator.
 */
#include "durnig/object_voice.h"

#include "dsp/clamp.h"
#include "dsp/semitones.h"
#include "dsp/gate_flags.h"
#include "durnig/tables.h"

namespace durnig {
namespace {

// Pole of the strings' DC blocker; at 32 kHz its corner lies near 1.6 Hz.
constexpr float kDcCoefficient = 0.99969f;
constexpr int kChordCount = 11;
// Semitone offsets of the five strings per chord.
constexpr float kChords[kChordCount][ObjectVoice::kStringCount] = {
    {0, -12, 0, 0.01f, 12}, {0, -12, 3, 7, 10}, {0, -12, 3, 7, 12}, {0, -12, 3, 7, 14},
    {0, -12, 3, 7, 17},     {0, -12, 7, 12, 19}, {0, -12, 4, 7, 17}, {0, -12, 4, 7, 14},
    {0, -12, 4, 7, 12},     {0, -12, 4, 7, 11}, {0, -12, 5, 7, 12}};

// Dispersion of the single string: none around 0.25, stretched above, bent
// by the curved bridge below.
float GeometryToDispersion(float h) {
  // Both slopes reach zero at the edges of the flat zone (4.166 * 0.24 = 0.99984), so dispersion
  // runs from about -1 to 1 without a jump.
  if (h < 0.24f) return 4.166f * h - 0.99984f;
  if (h > 0.26f) return 1.35135f * h - 0.351351f;
  return 0.0f;
}

}  // namespace

void ObjectVoice::Init() {
  envelope_.Init();
  bow_.Init();
  blow_.Init();
  strike_.Init();
  blow_.model = Exciter::kNoiseSample;
  bow_.model = Exciter::kSignNoise;
  bow_.parameter = 0.7f;
  bow_.timbre = 0.5f;
  tube_.Init();
  diffuser_.Init();
  Reset();
}

// Exciters, envelope and ramps keep running, so a held note goes on exciting the fresh resonators.
void ObjectVoice::Reset() {
  resonator_.Init(kModes);
  for (auto& s : strings_) s.Init(kSampleRate, true);
  dc_x_ = dc_y_ = 0.0f;
}

// The three ranges meet without jumps: at 0.4 the sustain level is 0, d is 0.45 and the gain 1
// from either side. Shorter contours are louder: c = 0 gives d = 0.15 and a gain of 5.
void ObjectVoice::SetUpContour(float c) {
  ContourEnvelope& e = envelope_;
  e.levels[0] = 0.0f;
  e.levels[1] = 1.0f;
  e.levels[3] = 0.0f;
  float d;
  if (c < 0.4f) {
    e.levels[2] = 0.0f;
    d = 0.15f + 0.75f * c;
    envelope_gain_ = 5.0f - 10.0f * c;
  } else if (c < 0.6f) {
    e.levels[2] = 5.0f * c - 2.0f;
    d = 0.45f;
    envelope_gain_ = 1.0f;
  } else {
    e.levels[2] = 1.0f;
    d = 0.9f - 0.75f * c;
    envelope_gain_ = 1.0f;
  }
  e.times[0] = d;
  e.times[1] = e.times[2] = 1.8f * d;
}

void ObjectVoice::Process(const ObjectPatch& patch, bool gate, const float* blow_in,
                          const float* strike_in, float* raw, float* centre, float* sides,
                          float frequency, float strength, size_t count) {
  if (count > kMaxBlock) count = kMaxBlock;
  SetUpContour(patch.contour);
  gate_flags_ = dsp::NextGateFlags(gate_flags_, gate);
  const dsp::GateFlags flags = gate_flags_;
  const float target = envelope_.Process(flags) * envelope_gain_;

  bow_.timbre = (0.4f + 0.6f * patch.brightness) * patch.bow_timbre;
  bow_.Process(flags, bow_buffer_, count);

  blow_.parameter = patch.flow;
  blow_.timbre = patch.blow_timbre;
  blow_.variation = patch.exciter_variation;
  blow_.Process(flags, blow_buffer_, count);
  // Up to a blow level of 2/3 only the direct gain grows, to 0.4; beyond that it holds and the
  // tube fades in, reaching 1 at full level.
  const float tube_level = 1.5f * patch.blow_level > 1.0f ? 3.0f * patch.blow_level - 2.0f : 0.0f;
  const float blow_gain = 1.5f * patch.blow_level < 1.0f ? 0.6f * patch.blow_level : 0.4f;
  tube_.Process(blow_buffer_, count, frequency, target, patch.damping, tube_level,
                0.5f * tube_level);
  for (size_t i = 0; i < count; ++i) blow_buffer_[i] = blow_buffer_[i] * blow_gain + blow_in[i];
  diffuser_.Process(blow_buffer_, count);

  // MALLET 0..1 walks the strike models 1..4, each parameter 0..1; the top
  // end stays on the last strike model instead of reaching the bow's noise.
  const float mallet = dsp::Clamp01(patch.mallet);
  // Both slopes meet at mallet 0.4, where s is 1. Mallet 0.7 gives s = 2.5: step 2, parameter 0.5.
  const float s = 4.0f * (mallet <= 0.4f ? 0.625f * mallet : 1.25f * mallet - 0.25f);
  const int step = static_cast<int>(s) < 3 ? static_cast<int>(s) : 3;
  strike_.model = Exciter::kStrikeSample + step;
  strike_.parameter = s - static_cast<float>(step);
  strike_.timbre = patch.strike_timbre;
  strike_.variation = patch.exciter_variation;
  strike_.Process(flags, strike_buffer_, count);

  const float strike_level = 1.25f * patch.strike_level;
  // The strike reaches full level at a setting of 0.8; the rest of the range raises the leak, up
  // to 0.5.
  const float a = strike_level < 1.0f ? strike_level : 1.0f;
  const float leak = strike_level > 1.0f ? 2.0f * strike_level - 2.0f : 0.0f;

  const float n = static_cast<float>(count);
  const float envelope_step = count > 0 ? (target - envelope_ramp_) / n : 0.0f;
  const float strength_step = count > 0 ? (256.0f * dsp::Clamp01(strength) - strength_ramp_) / n : 0.0f;
  for (size_t i = 0; i < count; ++i) {
    envelope_ramp_ += envelope_step;
    strength_ramp_ += strength_step;
    // The accent is a product of two table reads: a ramp value of 100.5 reads coarse entry 100 and
    // fine entry 128.
    const int whole = dsp::TruncClamp(strength_ramp_, 0, 256);
    const int fine = dsp::TruncClamp((strength_ramp_ - static_cast<float>(whole)) * 256.0f, 0, 256);
    const float accent = kAccentCoarse[whole] * kAccentFine[fine];
    const float envelope = envelope_ramp_;
    bow_strength_[i] = patch.bow_level * envelope;
    strike_buffer_[i] *= accent;
    // The envelope shapes blow and bow but not the strike; strike_in also bypasses the accent and
    // the strike level.
    raw[i] = 0.5f * (accent * (envelope * blow_buffer_[i] +
                               0.125f * patch.bow_level * envelope * bow_buffer_[i]) +
                     1.5f * a * strike_buffer_[i] + strike_in[i]);
  }

  float damping = patch.damping - 0.1875f * a * strike_.damping() -
                  0.0625f * patch.bow_level * (1.0f - bow_strength_[0]);
  damping = damping > 0.0f ? damping : 0.0f;

  if (model == kModal) {
    resonator_.frequency = frequency;
    resonator_.geometry = patch.geometry;
    resonator_.brightness = patch.brightness;
    resonator_.damping = damping;
    resonator_.position = patch.position;
    resonator_.modulation_rate = patch.modulation_rate;
    resonator_.modulation_offset = patch.modulation_offset;
    resonator_.Process(bow_strength_, raw, centre, sides, count);
  } else {
    ProcessStrings(patch, raw, centre, sides, frequency, damping, count);
  }
  // Has to follow the resonator, which overwrites centre.
  for (size_t i = 0; i < count; ++i) centre[i] += leak * strike_buffer_[i];
}

void ObjectVoice::ProcessStrings(const ObjectPatch& patch, float* raw, float* centre,
                                 float* sides, float frequency, float damping, size_t count) {
  const int strings = model == kStrings ? kStringCount : 1;
  const float share = 1.0f / static_cast<float>(strings);
  for (size_t i = 0; i < count; ++i) {
    const float x = raw[i];
    // The filter state holds the unscaled input, so a change in the number of strings does not
    // disturb it.
    dc_y_ = x - dc_x_ + kDcCoefficient * dc_y_;
    dc_x_ = x;
    raw[i] = dc_y_ * share;
  }
  int chord = 0;
  float dispersion = GeometryToDispersion(patch.geometry);
  if (model == kStrings) {
    // Hysteresis: the chord moves only once 10 geometry is 0.1 past the
    // rounding point.
    const float x = 10.0f * patch.geometry;
    // From chord 3, x must reach 3.6 to move up and fall below 2.4 to move down.
    chord = dsp::TruncClamp(x + 0.5f + (x > chord_ ? -0.1f : 0.1f), 0, kChordCount - 1);
    chord_ = static_cast<float>(chord);
    // Geometry picks the chord, so the strings stay plain up to half
    // brightness and bend only slightly above.
    dispersion = patch.brightness < 0.5f ? 0.0f : 0.2f - 0.4f * patch.brightness;
  }
  for (size_t i = 0; i < count; ++i) centre[i] = sides[i] = 0.0f;
  dsp::StringLanes lanes(count, strings);
  for (int j = 0; j < strings; ++j) {
    dsp::WaveguideString& s = strings_[j];
    // A single string uses chord 0, whose first offset is 0, and so sounds at the plain frequency.
    s.frequency = frequency * dsp::SemitonesToRatio(kChords[chord][j]);
    s.dispersion = dispersion;
    s.brightness = patch.brightness;
    s.damping = damping;
    s.position = patch.position;
    lanes.Add(s, raw, centre, sides);
  }
  lanes.Finish();
  for (size_t i = 0; i < count; ++i) {
    // Saved because centre is overwritten before sides needs it: 1 and 0.25 become 0.75 and 1.25.
    const float c = centre[i];
    centre[i] = c - sides[i];
    sides[i] = c + sides[i];
  }
}

}  // namespace durnig
