/*
 * Thickens a stereo signal by mixing in delayed copies whose delays are swept by two slow sines.
 * For each sample both effects write the input to a 16-bit ring, read it back at the swept
 * distances, mix, and only then advance the ring. The chorus stores one mono sum, the ensemble
 * both channels. The phases persist between calls, so the sweep runs on across blocks.
 */
#include "kalvo/ensemble_effects.h"

#include "dsp/float_to_short.h"
#include "kalvo/tables.h"

namespace kalvo {
namespace {
// A cycle spans the full 32 bits, so phase sums wrap by themselves.
constexpr uint32_t kQuarterCycle = 1u << 30;
}  // namespace

void Chorus::Process(float amount, float depth, float* out, float* aux, size_t n) {
  const uint32_t increment_1 = ToPhase(4.17e-6f);
  const uint32_t increment_2 = ToPhase(5.417e-6f);
  const float dry = 1.0f - 0.5f * amount;
  const float wet = 0.5f * amount;
  for (size_t i = 0; i < n; ++i) {
    phase_1_ += increment_1;
    phase_2_ += increment_2;
    const float s1 = SineAt(phase_1_);
    const float s2 = SineAt(phase_2_);
    const float c1 = SineAt(phase_1_ + kQuarterCycle);
    const float c2 = SineAt(phase_2_ + kQuarterCycle);
    // Half scale leaves room for the sum: two channels at 1.0 give 2 * 16384 = 32768, right at the
    // clipping point.
    ring_[write_] = dsp::FloatToShort<-32768, dsp::NanTo::kHighest>(out[i] + aux[i], 16384.0f);
    const float left = Read(1200.0f + depth * s1) + Read(800.0f + depth * s2);
    const float right = Read(800.0f + depth * c1) + Read(1200.0f + depth * c2);
    out[i] = out[i] * dry + wet * left;
    aux[i] = aux[i] * dry + wet * right;
    Advance();
  }
}

void Ensemble::Process(float amount, float depth, float* out, float* aux, size_t n) {
  constexpr int kCopy = kRingSize / 2;  // the aux copy sits half the ring away
  constexpr int kThird = 1365;          // about a third of the sine table
  constexpr int kIndexShift = 32 - kSineBits;
  const uint32_t increment_1 = ToPhase(1.57e-5f);
  const uint32_t increment_2 = ToPhase(0.000137f);
  const float dry = 1.0f - 0.5f * amount;
  const float wet = 0.33f * amount;
  for (size_t i = 0; i < n; ++i) {
    phase_1_ += increment_1;
    phase_2_ += increment_2;
    ring_[write_] = dsp::FloatToShort<-32768, dsp::NanTo::kHighest>(out[i], 32768.0f);
    ring_[write_ ^ kCopy] = dsp::FloatToShort<-32768, dsp::NanTo::kHighest>(aux[i], 32768.0f);
    const int slow = static_cast<int>(phase_1_ >> kIndexShift);
    const int fast = static_cast<int>(phase_2_ >> kIndexShift);
    float d[3];
    for (int k = 0; k < 3; ++k) {
      // The three delays sweep a third of a cycle apart around 1024 samples. They must stay below
      // kCopy, since beyond it lie the other channel's samples.
      d[k] = depth * kSine[(slow + kThird * k) & (kSineSize - 1)] + 1024.0f +
             0.1f * depth * kSine[(fast + kThird * k) & (kSineSize - 1)];
    }
    const float l0 = Read(d[0]);
    const float l1 = Read(d[1]);
    const float l2 = Read(d[2]);
    const float r0 = Read(d[0], kCopy);
    const float r1 = Read(d[1], kCopy);
    const float r2 = Read(d[2], kCopy);
    // Each side takes two of its own copies and the third from the other channel, which widens the
    // image.
    out[i] = out[i] * dry + wet * (l0 + l1 + r2);
    aux[i] = aux[i] * dry + wet * (r0 + r1 + l2);
    Advance();
  }
}

}  // namespace kalvo
