/*
 * Runs a stereo delay line with modulated reading and filtered, clipped feedback. For each sample,
 * Process moves the glide and wow, reads both lines between two entries, filters the result, and
 * writes the input plus feedback at the write head; the output is the wet signal alone. Process
 * and Rest share one step function, so delay and wow move alike in both. Init must come first, as
 * it creates the lines.
 */
#include "core/tape_echo.h"

#include "core/host.h"
#include "dsp/saturate.h"

namespace talv {
namespace {

constexpr float kWowStep = 0.6f / kSampleRateF;  // 0.6 Hz

// sin(2 pi x) for x in 0..1, by an odd polynomial after folding into a
// quarter turn.
float SinTurns(float x) {
  float y = x - 0.5f;  // sin(2 pi x) = -sin(2 pi y)
  // Folding keeps the angle within a quarter turn of zero, where the polynomial is accurate: y =
  // 0.4 becomes 0.1, which has the same sine.
  if (y > 0.25f)
    y = 0.5f - y;
  else if (y < -0.25f)
    y = -0.5f - y;
  const float t = 6.2831853f * y;
  const float t2 = t * t;
  const float s =
      t * (1.0f + t2 * (-1.6666667e-1f +
                        t2 * (8.3333333e-3f +
                              t2 * (-1.9841270e-4f + t2 * (2.7557319e-6f + t2 * -2.5052108e-8f)))));
  return -s;
}

}  // namespace

void TapeEcho::Advance(double target) {
  wow_phase_ += kWowStep;
  if (wow_phase_ >= 1.0f) wow_phase_ -= 1.0f;
  // Each sample closes 1/2000 of the remaining gap, so a new delay time bends the pitch instead of
  // jumping.
  delay_ += (target - delay_) * 0.0005;
}

void TapeEcho::Init() {
  line_left_ = std::make_unique<float[]>(kLineLength);
  line_right_ = std::make_unique<float[]>(kLineLength);
  write_ = 0;
}

void TapeEcho::Process(const Controls& c, const float* in_left, const float* in_right,
                       float* out_left, float* out_right, int frames) {
  if (!line_left_) return;
  const float feedback = c.feedback * 0.95f;
  const float pp = c.ping_pong;
  const float cross = pp * feedback;
  // The two shares add up to the feedback, at most 0.95, whatever the ping-pong setting.
  const float direct = (1.0f - pp) * feedback;
  const float t = 2.0f * c.tone - 1.0f;
  // Both coefficients meet without a jump at tone 0.5, giving hp 0.002 and lp 0.98. Tone 0 lowers
  // lp to 0.08; tone 1 raises hp to 0.082.
  const float hp = t > 0.0f ? 0.002f + 0.08f * t : 0.002f;
  const float lp = t < 0.0f ? 0.08f + 1.8f * c.tone : 0.98f;
  const float wow = kWowDepth * c.wow;
  const double target = c.delay;

  float* line_left = line_left_.get();
  float* line_right = line_right_.get();
  float& lp_left = low_pass_[0];
  float& lp_right = low_pass_[1];
  float& hp_left = high_pass_[0];
  float& hp_right = high_pass_[1];
  int i = write_;
  for (int n = 0; n < frames; ++n) {
    Advance(target);
    // With a delay of 12000 and full wow, the head swings between 11952 and 12048 samples behind
    // the write position.
    double position = i + delay_ * (-SinTurns(wow_phase_) * wow - 1.0);
    if (position < 0.0) position += kLineLength;
    int j = static_cast<int>(position);
    const float f = static_cast<float>(position - j);
    // A tiny negative position plus the line length can round to exactly 144000, one past the last
    // entry.
    if (j >= kLineLength) j -= kLineLength;
    const int j1 = j + 1 == kLineLength ? 0 : j + 1;
    const float read_left = line_left[j] + (line_left[j1] - line_left[j]) * f;
    const float read_right = line_right[j] + (line_right[j1] - line_right[j]) * f;

    lp_left += (read_left - lp_left) * lp;
    hp_left += (lp_left - hp_left) * hp;
    lp_right += (read_right - lp_right) * lp;
    hp_right += (lp_right - hp_right) * hp;
    // hp follows the slow part of the low-passed signal, so subtracting it removes the lows and
    // any constant offset that would otherwise circulate in the feedback.
    const float wet_left = lp_left - hp_left;
    const float wet_right = lp_right - hp_right;

    const float back_left = dsp::RationalClip(cross * wet_right + direct * wet_left);
    const float back_right = dsp::RationalClip(direct * wet_right + cross * wet_left);
    // Ping-pong puts the mono sum into the left line only; the crossed
    // feedback then bounces it between the sides.
    line_left[i] = (1.0f - pp) * in_left[n] + 0.5f * pp * (in_left[n] + in_right[n]) + back_left;
    line_right[i] = back_right + (1.0f - pp) * in_right[n];

    out_left[n] = wet_left;
    out_right[n] = wet_right;
    i = i + 1 == kLineLength ? 0 : i + 1;
  }
  write_ = i;
}

void TapeEcho::Rest(const Controls& c, int frames) {
  for (int n = 0; n < frames; ++n) Advance(c.delay);
}

}  // namespace talv
