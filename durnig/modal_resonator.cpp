/*
 * Rings a bank of band-pass modes with the input and adds bowed loops, each a delay line closed
 * through a band-pass. Process refreshes the coefficients, then works in chunks: pickup weights
 * first, then the modes over the whole chunk, and last the bowed loops sample by sample, because
 * their friction feeds the next sample. Filter states, delay lines, bow_feedback_ and the smoothed
 * position carry over between calls.
 */
#include "durnig/modal_resonator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/clamp.h"
#include "dsp/tan_pi.h"
#include "durnig/tables.h"

namespace durnig {
namespace {

// In cycles per sample, just under the 0.5 limit, where the tangent used for g would blow up.
constexpr float kMaxPartial = 0.49f;
// Modes below this are refreshed every block, the rest on alternate blocks.
constexpr int kEveryBlockModes = 25;

// Approximate 2 cos(2 pi x) from three parabolic pieces, x in 0..1.
float CosineStep(float x) {
  // The pieces meet the cosine at its peaks and zeros: x = 0 gives 2, 0.25 gives 0 and 0.5 gives
  // -2. Between them it is close: 0.125 gives 1.5 against 1.41. For x in 0..1 the result stays
  // within -2..2, which the recurrence needs to stay bounded.
  float y = x - 0.25f;
  float sign = -16.0f;
  if (y < 0.0f) {
    y = -y;
    sign = 16.0f;
  } else if (y > 0.5f) {
    y = x - 0.75f;
    sign = 16.0f;
  }
  return sign * y * (1.0f - 2.0f * y);
}

// The sequence 0.5 cos(k theta) over the mode index, by recurrence.
struct CosineSequence {
  float c;
  float previous;
  float current = 0.5f;
  // A quarter of the step is 0.5 cos(theta), the value at k = -1, since cosine is even. For x =
  // 0.5 the sequence runs 0.5, -0.5, 0.5.
  explicit CosineSequence(float x) : c(CosineStep(x)), previous(0.25f * CosineStep(x)) {}
  float Next() {
    const float value = current;
    const float next = c * current - previous;
    previous = current;
    current = next;
    return value;
  }
};

// CosineSequence(x[i]).Next() over the first `modes` modes for each of
// kLanes samples: weights[k][i] is the k-th value of sample i's sequence.
template <size_t kLanes>
void FillWeights(const float* x, int modes, float (*weights)[kLanes]) {
  float c[kLanes], previous[kLanes], current[kLanes];
  for (size_t i = 0; i < kLanes; ++i) {
    const CosineSequence s(x[i]);
    c[i] = s.c;
    previous[i] = s.previous;
    current[i] = s.current;
  }
  for (int k = 0; k < modes; ++k) {
#pragma GCC unroll 16
    for (size_t i = 0; i < kLanes; ++i) {
      weights[k][i] = current[i];
      const float next = c[i] * current[i] - previous[i];
      previous[i] = current[i];
      current[i] = next;
    }
  }
}

}  // namespace

void ModalResonator::Init(int resolution) {
  // Field by field: this also runs on the audio thread after a blow-up, where
  // a whole-object temporary would be a large stack frame.
  for (float* a : {mode_g_, mode_r_, mode_h_, mode_s1_, mode_s2_}) std::fill(a, a + kMaxModes, 0.0f);
  for (dsp::Svf<>& m : bowed_) m = {};
  std::memset(bow_lines_, 0, sizeof(bow_lines_));
  for (int i = 0; i < kBowedModes; ++i) {
    bow_delays_[i] = 1;
    bow_write_[i] = 0;
  }
  smoothed_position_ = 0.0f;
  modulation_phase_ = 0.0f;
  bow_feedback_ = 0.0f;
  active_modes_ = 0;
  update_counter_ = 0;
  modulation_rate = 0.0f;
  modulation_offset = 0.0f;
  resolution_ = resolution < kMaxModes ? resolution : kMaxModes;
  frequency = 220.0f / kSampleRate;
  geometry = 0.25f;
  brightness = 0.5f;
  position = 0.999f;
  damping = 0.3f;
}

void ModalResonator::UpdateFilters() {
  ++update_counter_;
  // The parity flips each block, so a mode above the limit keeps its previous coefficients for one
  // block. The running values below must still advance for skipped modes.
  const unsigned parity = update_counter_ & 1;
  float stiffness = Lookup(kStiffness, geometry);
  float q = 500.0f * dsp::InterpolateClamped(kModeDamping.data(), kModeDamping.size(),
                                             damping * 204.8f);
  const float rolled = 1.0f - geometry;
  const float r2 = rolled * rolled;
  const float r4 = r2 * r2;
  const float b = brightness * (1.0f - 0.2f * r4 * r4);
  // This factor multiplies q after each mode, so higher modes ring with less q. It is 0.15 at b =
  // 0 and 1 at b = 1, and creeps towards 1 up the series as geometry grows.
  float loss = 0.85f * b * (2.0f - b) + 0.15f;
  const float loss_rate = 0.1f * geometry * (2.0f - geometry);
  float harmonic = frequency;
  float stretch = 1.0f;
  // Starting at 0 keeps at least one mode active even when the fundamental itself is clamped.
  int last_below = 0;
  for (int i = 0; i < resolution_; ++i) {
    float partial = harmonic * stretch;
    if (partial < kMaxPartial) last_below = i;
    else partial = kMaxPartial;
    if (i < kEveryBlockModes || (static_cast<unsigned>(i) & 1) == parity) {
      const float g = dsp::TanPi5(partial);
      const float r = 1.0f / (1.0f + partial * q);
      mode_g_[i] = g;
      mode_r_[i] = r;
      mode_h_[i] = dsp::SvfNormalisation(g, r);
      if (i < kBowedModes) {
        // One period of the mode: a partial of 0.01 gives 100 samples. It must stay below the ring
        // size, because the index mask would otherwise fold it to a different delay.
        int delay = dsp::TruncClamp(1.0f / partial, 1, 1 << 30);
        while (delay >= kBowDelaySize) delay >>= 1;
        bow_delays_[i] = delay;
        bowed_[i].Set(g, 1.0f / (1.0f + 1500.0f * partial));
      }
    }
    stretch += stiffness;
    // Shrinking the stiffness bounds the total stretch: a negative start adds at most about 14
    // times itself (1 / 0.07), a positive one 50 times (1 / 0.02).
    stiffness *= stiffness < 0.0f ? 0.93f : 0.98f;
    loss += loss_rate * (1.0f - loss);
    harmonic += frequency;
    q *= loss;
  }
  active_modes_ = last_below + 1;
}

void ModalResonator::ProcessModes(const float* input, size_t count,
                                  const Weights& centre_weights, const Weights& side_weights,
                                  float* centre_sums, float* side_sums) {
  // Fixed-size groups of modes and whole chunks of samples are what the
  // compiler vectorises; the modes past the last group follow one by one.
  constexpr int kGroup = 8;
  const int modes = active_modes_;
  float outputs[kMaxModes][kChunkSize];
  // A short chunk's spare lanes are summed too, and ignored.
  if (count < kChunkSize) std::fill(&outputs[0][0], &outputs[0][0] + kMaxModes * kChunkSize, 0.0f);
  for (size_t i = 0; i < count; ++i) {
    const float u = input[i] * 0.125f;
    const auto step = [&](int k) {
      outputs[k][i] =
          dsp::SvfProcess(u, mode_g_[k], mode_r_[k], mode_h_[k], mode_s1_[k], mode_s2_[k]).bp;
    };
    int k = 0;
    for (; k + kGroup <= modes; k += kGroup) {
      for (int j = 0; j < kGroup; ++j) step(k + j);
    }
    for (; k < modes; ++k) step(k);
  }
  // Each sum adds its modes lowest first, as one sample at a time would.
  float centre[kChunkSize] = {};
  float side[kChunkSize] = {};
  for (int k = 0; k < modes; ++k) {
    for (size_t i = 0; i < kChunkSize; ++i) {
      const float b = outputs[k][i];
      // The weight runs from 0 to 1 as 0.5 + 0.5 cos(k theta). At position 0.5 the odd k vanish
      // and the even ones pass in full, like a pickup on a node.
      centre[i] += b * (0.5f + centre_weights[k][i]);
      side[i] += b * (0.5f + side_weights[k][i]);
    }
  }
  std::copy(centre, centre + kChunkSize, centre_sums);
  std::copy(side, side + kChunkSize, side_sums);
}

void ModalResonator::Process(const float* bow_strength, const float* input, float* centre,
                             float* sides, size_t count) {
  UpdateFilters();
  const int bowed = active_modes_ < kBowedModes ? active_modes_ : kBowedModes;
  // The ramp reaches the target on the last sample of the call, so a position change does not step
  // the weights.
  const float position_step =
      count > 0 ? (position - smoothed_position_) / static_cast<float>(count) : 0.0f;
  Weights centre_weights, side_weights;
  for (size_t first = 0; first < count; first += kChunkSize) {
    const size_t chunk = std::min(kChunkSize, count - first);
    float positions[kChunkSize] = {};
    float sways[kChunkSize] = {};
    for (size_t i = 0; i < chunk; ++i) {
      smoothed_position_ += position_step;
      modulation_phase_ += modulation_rate;
      // One subtraction is enough only while modulation_rate is below 1. The sway made from this
      // phase is a triangle from 0 to 0.5 above the offset.
      if (modulation_phase_ >= 1.0f) modulation_phase_ -= 1.0f;
      positions[i] = smoothed_position_;
      sways[i] = modulation_offset +
                 (modulation_phase_ < 0.5f ? modulation_phase_ : 1.0f - modulation_phase_);
    }
    FillWeights(positions, active_modes_, centre_weights);
    FillWeights(sways, active_modes_, side_weights);
    float centre_sums[kChunkSize], side_sums[kChunkSize];
    ProcessModes(input + first, chunk, centre_weights, side_weights, centre_sums, side_sums);

    for (size_t i = 0; i < chunk; ++i) {
      const size_t n = first + i;
      float centre_sum = centre_sums[i];
      // Taken before the bowed loops join centre_sum, so sides holds only the modes' difference
      // between the two pickups.
      sides[n] = side_sums[i] - centre_sum;
      const float w = input[n] * 0.125f + bow_feedback_;
      float bow_sum = 0.0f;
      for (int k = 0; k < bowed; ++k) {
        float* line = bow_lines_[k];
        // The write index moves down, so adding the delay finds the value stored that many samples
        // ago. The read comes before the write, and the 0.99 drains the loop on each pass.
        const float d = 0.99f * line[(bow_write_[k] + bow_delays_[k]) & (kBowDelaySize - 1)];
        const float v = bowed_[k].Process(w + d).bp * bowed_[k].r();
        line[bow_write_[k]] = v;
        bow_write_[k] = (bow_write_[k] - 1) & (kBowDelaySize - 1);
        // This is 8 times the modes' 0.5 + weight, which makes up for the 0.125 on the input.
        centre_sum += (4.0f + 8.0f * centre_weights[k][i]) * v;
        bow_sum += d;
      }

      // x is the slip between bow and string. At x = 0 the gain sits at its 0.245 ceiling, at
      // 0.125 it is 0.25 / 1.5^4, about 0.049, and fast slip drops to 0.0025, so the bow grips and
      // lets go.
      const float x = 0.13f * bow_strength[n] - bow_sum;
      const float a = std::fabs(6.0f * x) + 0.75f;
      const float a2 = a * a;
      const float g = dsp::Clamp(0.25f / (a2 * a2), 0.0025f, 0.245f);
      bow_feedback_ = g * x;
      centre[n] = centre_sum;
    }
  }
}

}  // namespace durnig
