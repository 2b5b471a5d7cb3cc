/*
 * Turns coded speech frames into sound. PlayFrame blends two neighbouring frames into a pitch, a
 * pulse gain, a noise gain and ten lattice coefficients; Render then runs those settings for a
 * block, feeding pulses or noise through the lattice and returning both the excitation and the
 * speech. Pulse position, phase and lattice memory carry over between calls, so a change of frame
 * does not restart the voice. The tables supply built-in frames and the values that the word bank
 * looks up by code.
 */
#include "vornel/lpc_synth.h"

#include <algorithm>

#include "dsp/clamp.h"
#include "dsp/random.h"
#include "vornel/band_limit.h"
#include "vornel/lpc_data.h"

namespace vornel {

// Values are stored as decoded, not as codes. A period of 0 makes a frame unvoiced, and an energy
// of 192 becomes a gain of 0.75.
const LpcFrame kLpcBuiltInFrames[kLpcBuiltInFrameCount] = {
    {192, 80, -18368, 11584, {52, 29, 23, 14, -17, 79, 37, 4}},
    {192, 80, -14528, 1536, {38, 29, 11, 14, -41, 79, 57, 4}},
    {192, 80, 14528, 9216, {25, -54, -70, 36, 19, 79, 57, 22}},
    {192, 80, -14528, -13440, {38, 57, 57, 14, -53, 7, 37, 77}},
    {192, 80, -26368, 4160, {11, 15, -1, 36, -41, 31, 77, 22}},
    {15, 0, 5184, 9216, {-29, -12, 0, 0, 0, 0, 0, 0}},
    {10, 0, 27968, 17856, {25, 43, -24, -20, -53, 55, -4, -51}},
    {128, 160, 14528, -3712, {-43, -26, -24, -20, -53, 55, -4, -51}},
    {128, 160, 10048, 11584, {-16, 15, 0, 0, 0, 0, 0, 0}},
    {224, 100, 18368, -13440, {-97, -26, -12, -53, -41, 7, 57, 32}},
    {192, 80, -10048, 9216, {-70, 15, 34, -20, -17, 31, -24, 22}},
    {96, 160, -18368, 17856, {-29, -12, -35, 3, -5, 7, 37, 22}},
    {64, 80, -21632, -6272, {-83, 29, 57, 3, -5, 7, 16, 32}},
    {192, 80, 0, -1088, {11, -26, -24, -9, -5, 55, 37, 22}},
    {64, 80, 21632, -17536, {-97, 85, 57, -20, -17, 31, -4, 59}},
};

// The rows must keep the order of the struct's fields. Period code 0 gives period 0, which marks a
// frame unvoiced. The word bank handles energy codes 0 and 15 itself, so it looks up only entries
// 1 to 14.
const LpcQuantisers kLpcQuantisers = {
    {0, 2, 3, 4, 5, 7, 10, 15, 20, 32, 41, 57, 81, 114, 161, 255},
    {0,  16, 17, 18, 19, 20, 21, 22, 23, 24,  25,  26,  27,  28,  29,  30,  31,  32,  33,  34,  35,  36,
     37, 38, 39, 40, 41, 42, 43, 45, 47, 49,  51,  53,  54,  57,  59,  61,  63,  66,  69,  71,  73,  77,
     79, 81, 85, 87, 92, 95, 99, 102, 106, 110, 115, 119, 123, 128, 133, 138, 143, 149, 154, 160},
    {-32064, -31872, -31808, -31680, -31552, -31424, -31232, -30848, -30592, -30336, -30016,
     -29696, -29376, -28928, -28480, -27968, -26368, -24256, -21632, -18368, -14528, -10048,
     -5184,  0,      5184,   10048,  14528,  18368,  21632,  24256,  26368,  27968},
    {-20992, -19328, -17536, -15552, -13440, -11200, -8768, -6272, -3712, -1088, 1536,
     4160,   6720,   9216,   11584,  13824,  15936,  17856, 19648, 21248, 22656, 24000,
     25152,  26176,  27072,  27840,  28544,  29120,  29632, 30080, 30464, 32384},
    {-110, -97, -83, -70, -56, -43, -29, -16, -2, 11, 25, 38, 52, 65, 79, 92},
    {-82, -68, -54, -40, -26, -12, 1, 15, 29, 43, 57, 71, 85, 99, 113, 126},
    {-82, -70, -59, -47, -35, -24, -12, -1, 11, 23, 34, 46, 57, 69, 81, 92},
    {-64, -53, -42, -31, -20, -9, 3, 14, 25, 36, 47, 58, 69, 80, 91, 102},
    {-77, -65, -53, -41, -29, -17, -5, 7, 19, 31, 43, 55, 67, 79, 90, 102},
    {-64, -40, -16, 7, 31, 55, 79, 102},
    {-64, -44, -24, -4, 16, 37, 57, 77},
    {-51, -33, -15, 4, 22, 32, 59, 77},
};

namespace {

constexpr float kRestFrequency = 0.0125f;  // period 80: the pitch the note replaces
constexpr int32_t kPulseEnd = static_cast<int32_t>(kLpcExcitationSize) - 1;
constexpr int32_t kOversampling = 32;

inline float Lerp(float a, float b, float x) { return a + (b - a) * x; }
inline float Pulse(int32_t index) { return static_cast<float>(kLpcExcitation[index]) * (1.0f / 128.0f); }

// The area of each pulse of a train of f cycles per sample: the whole pulse,
// or what a shorter period leaves of it.
float PulseArea(float f) {
  constexpr int kLast = kLpcExcitationSamples;
  // A period of 20 samples or more leaves the pulse whole. This test also keeps f = 0 away from
  // the division below.
  if (f * static_cast<float>(kLast) <= 1.0f) return kLpcExcitationArea[kLast];
  const float period = 1.0f / f;
  // f = 0.08 gives a period of 12.5 samples, so the result lies halfway between entries 12 and 13.
  // The limit keeps n + 1 inside the table.
  const int n = std::min(static_cast<int>(period), kLast - 1);
  const float within = period - static_cast<float>(n);
  return kLpcExcitationArea[n] + (kLpcExcitationArea[n + 1] - kLpcExcitationArea[n]) * within;
}

}  // namespace

void LinearPredictiveSynth::PlayFrame(const LpcFrame& a, const LpcFrame& b, float x) {
  // An unvoiced frame has no pitch of its own, so the current one stands in and the blend is not
  // pulled towards zero.
  const float fa = a.period ? 1.0f / a.period : frequency_;
  const float fb = b.period ? 1.0f / b.period : frequency_;
  frequency_ = Lerp(fa, fb, x);
  const float ea = a.energy / 256.0f, eb = b.energy / 256.0f;
  // Energy goes to noise or pulses by each frame's own voicing, so a change of voicing crossfades.
  // From voiced 192 to unvoiced 128 at x = 0.25, the pulse gain is 0.5625 and the noise gain
  // 0.125.
  noise_gain_ = Lerp(a.period ? 0.0f : ea, b.period ? 0.0f : eb, x);
  pulse_gain_ = Lerp(a.period ? ea : 0.0f, b.period ? eb : 0.0f, x);
  // A lattice is stable while each coefficient stays below 1 in size; blending with x in 0..1
  // cannot leave the range of the two frames.
  k_[0] = Lerp(a.k0, b.k0, x) / 32768.0f;
  k_[1] = Lerp(a.k1, b.k1, x) / 32768.0f;
  for (int i = 0; i < 8; ++i) k_[i + 2] = Lerp(a.k[i], b.k[i], x) / 128.0f;
}

void LinearPredictiveSynth::Render(float* excitation, float* speech, size_t n, float prosody, float pitch_scale) {
  // Prosody scales the frame's distance from the rest pitch: 0 is a monotone, and 0.5 turns 0.01
  // into 0.01125. The upper limit allows at most one new pulse per sample.
  const float f =
      dsp::Clamp(((frequency_ - kRestFrequency) * prosody + kRestFrequency) * pitch_scale, 0.0f, 0.5f);
  for (size_t s = 0; s < n; ++s) {
    phase_ += f;
    // The pulse is heard one sample late, which lets a cut correct the sample before it too.
    float pulse = pending_;
    pending_ = 0.0f;
    if (phase_ >= 1.0f) {
      // A new pulse starts between two samples: cut the old one there and
      // begin the new one with the same band-limited step.
      phase_ -= 1.0f;
      const float t = phase_ / f;
      // For t = 0.5 the offset is 16. Stepping the old index back by it finds the value at the
      // cut, and the new pulse begins that far in.
      const int32_t offset = static_cast<int32_t>(kOversampling * t);
      const float m = pulse_index_ <= kPulseEnd ? Pulse(pulse_index_ - offset) * pulse_gain_ : 0.0f;
      pulse_index_ = offset;
      pulse -= StepThis(t) * m;
      pending_ = -StepNext(t) * m;
      // The pulse rises before it swings below zero, and a short period cuts
      // it before its swing: the train would stand on each pulse's area over
      // its period, which the frames' gains step with every syllable and the
      // lattice passes at its gain at 0 Hz. Each period is centred on its
      // pulse.
      middle_ = pulse_gain_ * f * PulseArea(f);
    }
    // Each pulse plays once; past its end it adds nothing until the next wrap of the phase.
    if (pulse_index_ <= kPulseEnd) {
      pending_ += Pulse(pulse_index_) * pulse_gain_;
      pulse_index_ += kOversampling;
    }
    const int16_t top = static_cast<int16_t>(dsp::Random::NextWord() >> 16);
    // The noise has two levels, and the random word chooses only its sign.
    const float noise = top > 0 ? noise_gain_ : -noise_gain_;

    const float x = 1.5f * (noise + pulse - middle_);
    float e[kLpcOrder];
    float acc = x - k_[9] * b_[9];
    // Runs the forward signal from the last stage down to the first, keeping each stage's result
    // for the update below.
    for (int i = 8; i >= 1; --i) {
      acc -= k_[i] * b_[i];
      e[i] = acc;
    }
    // The clamped value is also what enters the lattice memory, so the limit bounds the feedback
    // as well as the output.
    const float y = dsp::Clamp(acc - k_[0] * b_[0], -2.0f, 2.0f);
    // Goes from the top down because each entry needs its lower neighbour's value from the
    // previous sample; b_[0] is therefore replaced last.
    for (int i = 9; i >= 2; --i) b_[i] = b_[i - 1] + k_[i - 1] * e[i - 1];
    b_[1] = b_[0] + k_[0] * y;
    b_[0] = y;
    excitation[s] = x;
    speech[s] = y;
  }
}

}  // namespace vornel
