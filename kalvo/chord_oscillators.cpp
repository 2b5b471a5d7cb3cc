/*
 * Adds band-limited triangle, square and saw waves to the caller's buffer. Both Render methods
 * step an EdgeCore once per sample, filter its square and mix that with the saw recentred to
 * -1..1. Phase, filter state and the last amplitudes carry over between calls, so consecutive
 * blocks join without a jump in level.
 */
#include "kalvo/chord_oscillators.h"

namespace kalvo {
namespace {

constexpr float kHighest = 0.25f;    // cycles per sample: silent from here
constexpr float kFadeFrom = 0.17f;   // the square or triangle fades out above this

// The line meets both ends: 3.125 - 12.5 * 0.17 = 1 and 3.125 - 12.5 * 0.25 = 0.
float Fade(float f) { return f >= kFadeFrom ? 3.125f - 12.5f * f : 1.0f; }

}  // namespace

void EdgeCore::Step(float f, float* square, float* saw) {
  phase += f;
  float square_now = pending_square;
  float saw_now = pending_saw;
  float square_next = 0.0f;
  float saw_next = 0.0f;
  if (!high && phase >= 0.5f) {
    // The part of a sample since the crossing: phase 0.52 with f 0.1 gives 0.2, which adds 0.02 to
    // the sample before the edge and takes 0.32 from the one after it.
    const float t = (phase - 0.5f) / f;
    square_now += 0.5f * t * t;
    square_next -= 0.5f * (1.0f - t) * (1.0f - t);
    high = true;
  }
  if (phase >= 1.0f) {
    phase -= 1.0f;
    const float t = phase / f;
    const float before = 0.5f * t * t;
    const float after = 0.5f * (1.0f - t) * (1.0f - t);
    square_now -= before;
    square_next += after;
    saw_now -= before;
    saw_next += after;
    high = false;
  }
  pending_square = (phase < 0.5f ? 0.0f : 1.0f) + square_next;
  pending_saw = phase + saw_next;
  *square = square_now;
  *saw = saw_now;
}

void TriangleSawOscillator::Render(float f, float triangle_amplitude, float saw_amplitude, float* out,
                                   size_t n) {
  // Written as negations so that a NaN frequency returns too. The state stays put, and the next
  // ramp starts from the last rendered values.
  if (!(f < kHighest) || !(f > 0.0f) || n == 0) return;
  triangle_amplitude *= Fade(f);
  const float step = 1.0f / static_cast<float>(n);
  const float frequency_step = (f - frequency_) * step;
  const float a_step = (triangle_amplitude - amplitude_a_) * step;
  const float b_step = (saw_amplitude - amplitude_b_) * step;
  for (size_t i = 0; i < n; ++i) {
    frequency_ += frequency_step;
    amplitude_a_ += a_step;
    amplitude_b_ += b_step;
    float square, saw;
    core_.Step(frequency_, &square, &saw);
    // The square becomes -2 or 2. Leak aside, half a cycle of 0.5 / f samples moves the sum by 2f
    // * 2 * 0.5 / f = 2, so the triangle keeps its size at every pitch.
    triangle_ += 2.0f * frequency_ * (4.0f * square - 2.0f - triangle_);
    out[i] += triangle_ * amplitude_a_ + (2.0f * saw - 1.0f) * amplitude_b_;
  }
  frequency_ = f;
  amplitude_a_ = triangle_amplitude;
  amplitude_b_ = saw_amplitude;
}

void SquareSawOscillator::Render(float f, float square_amplitude, float saw_amplitude, float* out,
                                 size_t n) {
  if (!(f < kHighest) || !(f > 0.0f) || n == 0) return;
  square_amplitude *= Fade(f);
  const float step = 1.0f / static_cast<float>(n);
  const float a_step = (square_amplitude - amplitude_a_) * step;
  const float b_step = (saw_amplitude - amplitude_b_) * step;
  for (size_t i = 0; i < n; ++i) {
    amplitude_a_ += a_step;
    amplitude_b_ += b_step;
    float square, saw;
    core_.Step(f, &square, &saw);
    const float q = 2.0f * square - 1.0f;
    low_pass_ += 2.0f * f * (q - low_pass_);
    out[i] += 0.5f * (q - low_pass_) * amplitude_a_ + (2.0f * saw - 1.0f) * amplitude_b_;
  }
  amplitude_a_ = square_amplitude;
  amplitude_b_ = saw_amplitude;
}

}  // namespace kalvo
