#include "durnig/modal_resonator.h"

#include <cmath>
#include <cstring>

#include "dsp/clamp.h"
#include "dsp/tan_pi.h"
#include "durnig/tables.h"

namespace durnig {
namespace {

constexpr float kMaxPartial = 0.49f;
// Modes below this are refreshed every block, the rest on alternate blocks.
constexpr int kEveryBlockModes = 25;

// Approximate 2 cos(2 pi x) from three parabolic pieces, x in 0..1.
float CosineStep(float x) {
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
  explicit CosineSequence(float x) : c(CosineStep(x)), previous(0.25f * CosineStep(x)) {}
  float Next() {
    const float value = current;
    const float next = c * current - previous;
    previous = current;
    current = next;
    return value;
  }
};

}  // namespace

void ModalResonator::Init(int resolution) {
  // Field by field: this also runs on the audio thread after a blow-up, where
  // a whole-object temporary would be a large stack frame.
  for (Svf& m : modes_) m = {};
  for (Svf& m : bowed_) m = {};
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
  const unsigned parity = update_counter_ & 1;
  float stiffness = Lookup(kStiffness, geometry);
  float q = 500.0f * dsp::InterpolateClamped(kModeDamping.data(), kModeDamping.size(),
                                             damping * 204.8f);
  const float rolled = 1.0f - geometry;
  const float r2 = rolled * rolled;
  const float r4 = r2 * r2;
  const float b = brightness * (1.0f - 0.2f * r4 * r4);
  float loss = 0.85f * b * (2.0f - b) + 0.15f;
  const float loss_rate = 0.1f * geometry * (2.0f - geometry);
  float harmonic = frequency;
  float stretch = 1.0f;
  int last_below = 0;
  for (int i = 0; i < resolution_; ++i) {
    float partial = harmonic * stretch;
    if (partial < kMaxPartial) last_below = i;
    else partial = kMaxPartial;
    if (i < kEveryBlockModes || (static_cast<unsigned>(i) & 1) == parity) {
      Svf& m = modes_[i];
      m.Set(dsp::TanPi5(partial), 1.0f / (1.0f + partial * q));
      if (i < kBowedModes) {
        int delay = dsp::TruncClamp(1.0f / partial, 1, 1 << 30);
        while (delay >= kBowDelaySize) delay >>= 1;
        bow_delays_[i] = delay;
        bowed_[i].Set(m.g(), 1.0f / (1.0f + 1500.0f * partial));
      }
    }
    stretch += stiffness;
    stiffness *= stiffness < 0.0f ? 0.93f : 0.98f;
    loss += loss_rate * (1.0f - loss);
    harmonic += frequency;
    q *= loss;
  }
  active_modes_ = last_below + 1;
}

void ModalResonator::Process(const float* bow_strength, const float* input, float* centre,
                             float* sides, size_t count) {
  UpdateFilters();
  const int bowed = active_modes_ < kBowedModes ? active_modes_ : kBowedModes;
  const float position_step =
      count > 0 ? (position - smoothed_position_) / static_cast<float>(count) : 0.0f;
  for (size_t n = 0; n < count; ++n) {
    smoothed_position_ += position_step;
    modulation_phase_ += modulation_rate;
    if (modulation_phase_ >= 1.0f) modulation_phase_ -= 1.0f;
    const float folded = modulation_phase_ < 0.5f ? modulation_phase_ : 1.0f - modulation_phase_;

    CosineSequence centre_weights(smoothed_position_);
    CosineSequence side_weights(modulation_offset + folded);
    const float u = input[n] * 0.125f;
    float centre_sum = 0.0f;
    float side_sum = 0.0f;
    for (int k = 0; k < active_modes_; ++k) {
      const float b = modes_[k].Process(u).bp;
      centre_sum += b * (0.5f + centre_weights.Next());
      side_sum += b * (0.5f + side_weights.Next());
    }
    sides[n] = side_sum - centre_sum;

    CosineSequence bow_weights(smoothed_position_);
    const float w = u + bow_feedback_;
    float bow_sum = 0.0f;
    for (int k = 0; k < bowed; ++k) {
      float* line = bow_lines_[k];
      const float d = 0.99f * line[(bow_write_[k] + bow_delays_[k]) & (kBowDelaySize - 1)];
      const float v = bowed_[k].Process(w + d).bp * bowed_[k].r();
      line[bow_write_[k]] = v;
      bow_write_[k] = (bow_write_[k] - 1) & (kBowDelaySize - 1);
      centre_sum += (4.0f + 8.0f * bow_weights.Next()) * v;
      bow_sum += d;
    }

    const float x = 0.13f * bow_strength[n] - bow_sum;
    const float a = std::fabs(6.0f * x) + 0.75f;
    const float a2 = a * a;
    const float g = dsp::Clamp(0.25f / (a2 * a2), 0.0025f, 0.245f);
    bow_feedback_ = g * x;
    centre[n] = centre_sum;
  }
}

}  // namespace durnig
