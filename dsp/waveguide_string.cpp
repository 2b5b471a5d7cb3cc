#include "dsp/waveguide_string.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <iterator>

#include "dsp/clamp.h"
#include "dsp/hermite.h"
#include "dsp/random.h"
#include "dsp/ring_all_pass.h"
#include "dsp/semitones.h"
#include "dsp/table_math.h"
#include "dsp/tan_pi.h"

namespace dsp {
namespace {

constexpr int kLineMask = WaveguideString::kLineSize - 1;
constexpr int kStretchMask = WaveguideString::kStretchSize - 1;
static_assert((WaveguideString::kLineSize & kLineMask) == 0);
static_assert((WaveguideString::kStretchSize & kStretchMask) == 0);

// Below this the delay is stuck at its longest anyway; the floor keeps the
// reciprocal finite.
constexpr float kMinFrequency = 1.0e-7f;
constexpr float kMaxFrequency = 0.5f;
// The loop's low-pass: two real poles at its cutoff.
constexpr float kLoopDamping = 2.0f;
constexpr float kTwoPi = 6.28318531f;
// The brightness filter and the low-pass pass DC, so the dispersion loop
// has filters of its own against it: a loop that keeps DC at its full gain
// lets that mode outring the note on short strings, where the brightness
// filter takes far more from the fundamental each pass. A DC blocker takes
// out DC and the excitation's slow tails. Its lead, made up at the
// fundamental, leaves the upper partials flat by about 275 times its corner
// (a share of the fundamental) in cents, so the corner stays low; so low a
// corner leaves a sub-audio mode, which a low shelf damps.
constexpr float kBlockerCorner = 0.002f;
// What the shelf takes per pass from the loop's modes near DC; its lead
// leaves the partials flat by about 44 loss^2 cents.
constexpr float kShelfLoss = 0.2f;
// Both corners follow the fundamental up to here (the shelf's reaching about
// 45 Hz) and stay put above it. A corner that kept following would take a
// fixed share of the fundamental each pass, more each second the higher the
// note; held, the share falls with the square of the pitch, while the mode
// near DC stays well below the shelf's corner.
constexpr float kCornersTopHz = 700.0f;
// Below this delay the brightness filter shades the loop more the shorter
// it is, fully at the shortest.
constexpr float kShadedBelow = 2.0f * WaveguideString::kMinDelay;
// The stretch all-pass runs only this long.
constexpr int kMinStretch = 4;

// The loop's low-pass is two real poles at its cutoff (damping 2), so its
// phase at the fundamental is 2 atan(tan(pi f) / g). Its delay as a share of
// the period is atan(x) / pi with x = tan(pi f) / g: the table holds that
// share for x in 0..1. Taking it from the digital filter itself, rather than
// from the analog ratio of the two frequencies, keeps high notes in tune
// where the filter's cutoff nears half the sample rate.
constexpr int kShareSize = 257;
constexpr float kShareScale = static_cast<float>(kShareSize - 1);
constexpr std::array<float, kShareSize> kPhaseShare = [] {
  std::array<float, kShareSize> t{};
  for (int i = 0; i < kShareSize; ++i) t[i] = static_cast<float>(table_math::Atan(i / 256.0) / table_math::kPi);
  return t;
}();

float PhaseShare(float x) {
  x = Clamp(x * kShareScale, 0.0f, kShareScale);
  const int i = static_cast<int>(x);
  const int j = i + 1 < kShareSize ? i + 1 : i;
  return kPhaseShare[i] + (kPhaseShare[j] - kPhaseShare[i]) * (x - static_cast<float>(i));
}

// sin(pi x) for -0.5 <= x <= 0.5, its series to x^11.
inline float SinPi(float x) {
  const float y = 3.14159265f * x;
  const float y2 = y * y;
  return y * (1.0f + y2 * (-1.0f / 6.0f +
                           y2 * (1.0f / 120.0f +
                                 y2 * (-1.0f / 5040.0f + y2 * (1.0f / 362880.0f - y2 / 39916800.0f)))));
}

// Share of a period by which (1 - q / z) / (1 - p / z), q above p, leads a
// tone at w = 2 atan(t): atan((q - p) sin w / ((1 - p)(1 - q) + (p + q)
// (1 - cos w))) / 2pi, written in t.
float LeadShare(float pole, float zero, float t) {
  const float t2 = t * t;
  return 0.5f * PhaseShare(2.0f * (zero - pole) * t /
                           ((1.0f - pole) * (1.0f - zero) * (1.0f + t2) + 2.0f * (pole + zero) * t2));
}

// Length of the stretch all-pass at dispersion a for a read delay `loop`:
// a share of the loop growing with a, none at or below 0.
int StretchLength(float loop, float a) {
  if (a <= 0.0f) return 0;
  return static_cast<int>(Clamp(loop, 1.0f, WaveguideString::kMaxDelay) * 0.475f * a * (2.0f - a));
}

// Stretch all-pass coefficient at dispersion a, negative above 0. Where the
// dispersion ramps up through 0 the all-pass may still run below it, where
// the magnitude keeps the coefficient inside -1..1.
inline float StretchCoefficient(float a) { return -0.618f * a / ((a > 0.0f ? a : -a) + 0.15f); }

// How many samples less than its length D the stretch all-pass delays a
// fundamental of one cycle per `delay` samples. The all-pass
// (z^-D - k) / (1 - k z^-D) lags by wD + 2 atan(k sin wD / (1 - k cos wD)),
// and k is negative, so it falls short of D by `delay` atan(x) / pi with
// x = |k| sin wD / (1 + |k| cos wD), below 0.7.
float StretchShortfall(float delay, int length, float a) {
  if (length < kMinStretch) return 0.0f;
  const float k = -StretchCoefficient(a);  // a > 0 wherever the all-pass has a length
  const float u = 2.0f * static_cast<float>(length) / delay;  // wD / pi, below 0.95
  const float sine = SinPi(u <= 0.5f ? u : 1.0f - u);
  const float cosine = SinPi(0.5f - u);
  return delay * PhaseShare(k * sine / (1.0f + k * cosine));
}

// on ? a : b, with a and b computed either way: lanes side by side run
// both. The compiler keeps a plain choice's branch where a side holds
// arithmetic, which might raise a float exception the scalar code would not.
inline float Choose(bool on, float a, float b) {
  const uint32_t mask = 0u - static_cast<uint32_t>(on);
  return std::bit_cast<float>((std::bit_cast<uint32_t>(a) & mask) | (std::bit_cast<uint32_t>(b) & ~mask));
}

// The jitter's noise, -1..1, drawn afresh.
struct DrawNoise {
  float operator()() const { return 1.0f - static_cast<float>(Random::NextWord()) * 4.656613e-10f; }
};

// A lane of StringLanes' buffers.
struct Column {
  const float* first;
  float operator[](size_t i) const { return first[i * StringLanes::kLanes]; }
};

// The line holds every sample twice, kLineSize apart, so reads up to a
// line's length above the write position need no wrap.
//
// The slot at the write position is the next to be overwritten, so it holds
// the oldest sample; the sample written k samples ago sits k slots above it.
// A read of age below one would blend that oldest sample with the newest, so
// ages are kept to 1..kMaxDelay and the Hermite's point before the newest
// sample repeats the newest.
static_assert(WaveguideString::kLineSize - 1 + static_cast<int>(WaveguideString::kMaxDelay) + 2 <
              2 * WaveguideString::kLineSize);
inline float ReadLine(const float* line, int w, float age) {
  age = Clamp(age, 1.0f, WaveguideString::kMaxDelay);
  const int k = static_cast<int>(age);
  const float t = age - static_cast<float>(k);
  const float* const x = line + w + k;
  return Hermite(line[w + (k > 1 ? k - 1 : 1)], x[0], x[1], x[2], t);
}

// The tap, read after the write position has moved past the newest sample:
// age 0 is that newest sample, one slot above the write position.
inline float ReadTap(const float* line, int w, float age) {
  age = Clamp(age, 0.0f, WaveguideString::kMaxDelay);
  const int k = static_cast<int>(age);
  const float t = age - static_cast<float>(k);
  const float a = line[w + 1 + k];
  const float b = line[w + 2 + k];
  return a + (b - a) * t;
}

}  // namespace

void WaveguideString::Init(float sample_rate, bool dispersion_on, float start_dispersion) {
  dispersion_on_ = dispersion_on;
  std::fill(std::begin(line_), std::end(line_), 0.0f);
  std::fill(std::begin(stretch_), std::end(stretch_), 0.0f);
  write_position_ = 0;
  stretch_write_position_ = 0;
  x1_ = x2_ = 0.0f;
  brightness_ramp_ = damping_gain_ = 0.0f;
  jitter_ = compensation_ = shortfall_ = clock_ = 0.0f;
  stretch_length_ = last_length_ = 0;
  main_current_ = main_previous_ = second_current_ = second_previous_ = 0.0f;
  bridge_ = 0.0f;
  loop_filter_.s1 = loop_filter_.s2 = 0.0f;
  blocker_in_ = blocker_out_ = shelf_in_ = shelf_out_ = 0.0f;
  brightness = 0.5f;
  damping = 0.3f;
  position = 0.8f;
  decay_base_ = 0.07f * sample_rate;
  corner_top_ = kTwoPi * kCornersTopHz / sample_rate;
  frequency = 220.0f / sample_rate;
  delay_ = sample_rate / 220.0f;
  tap_ = 0.0f;
  dispersion = start_dispersion;
  dispersion_state_ = start_dispersion;
}

void WaveguideString::Process(const float* excitation, float* main_out, float* second_out,
                              size_t count) {
  if (Prepare(count)) RunVariant(excitation, main_out, second_out, count, DrawNoise{});
}

template <class Input, class Noise>
void WaveguideString::RunVariant(Input excitation, float* main_out, float* second_out, size_t count,
                                 Noise noise) {
  if (dispersion_on_)
    Run<true>(excitation, main_out, second_out, count, noise);
  else
    Run<false>(excitation, main_out, second_out, count, noise);
}

bool WaveguideString::Prepare(size_t count) {
  const float f = Clamp(frequency, kMinFrequency, kMaxFrequency);
  const float d = Clamp01(damping);
  const float b = Clamp01(brightness);
  const float delay_target = Clamp(1.0f / f, kMinDelay, kMaxDelay);
  float clock_step = delay_target * f;
  if (clock_step >= 0.9999f) {
    clock_step = 1.0f;
    clock_ = 1.0f;
  }

  const float decay_semitones = 96.0f * d * (2.0f - d);
  float e = -120.0f * delay_target / (clock_step * decay_base_ * SemitonesToRatio(decay_semitones));
  e = e > -127.0f ? e : -127.0f;
  float gain_target = SemitonesToRatio(e);
  const float cutoff = std::min(24.0f + 24.0f * b * b + 48.0f * d * d, 84.0f);
  float filter_frequency = f * SemitonesToRatio(cutoff);
  filter_frequency = filter_frequency < 0.499f ? filter_frequency : 0.499f;
  float brightness_target = b * b;
  float shelf_loss = kShelfLoss;
  if (d >= 0.95f) {
    // Towards damping 1 the loop opens fully and stops losing energy.
    const float x = 20.0f * d - 19.0f;
    gain_target += x * (1.0f - gain_target);
    brightness_target += x * (1.0f - brightness_target);
    filter_frequency += x * (0.4999f - filter_frequency);
    shelf_loss -= x * shelf_loss;
  }
  // The loop runs at the string's own rate, where its fundamental is one
  // cycle per delay: tan of half its angle per sample.
  const float half_angle = TanPi11(1.0f / delay_target);
  // The brightness filter takes (1 - B) sin^2(w / 2) from the fundamental
  // each pass: a share that grows with the square of the pitch, so on high
  // notes it, not the damping, would end the note within a few periods. It
  // opens until it takes no more from the fundamental than the loop gain.
  // Loops of only a few samples, far above the keyboard, keep more of its
  // shade: there it is all that damps what a delay swept fast folds up into
  // the loop, which would otherwise ring up.
  const float t2 = half_angle * half_angle;
  float most_shade = (1.0f - gain_target) * (1.0f + t2) / t2;
  if (delay_target < kShadedBelow)
    most_shade += (kShadedBelow - delay_target) / (kShadedBelow - kMinDelay) * (1.0f - most_shade);
  if (1.0f - brightness_target > most_shade) brightness_target = 1.0f - most_shade;

  const float g = TanPi11(filter_frequency);
  loop_filter_.g = g;
  loop_filter_.r = kLoopDamping;
  loop_filter_.h = SvfNormalisation(g, kLoopDamping);

  const float p = Clamp01(position);
  const float tap_target = 0.5f - 0.98f * (p > 0.5f ? p - 0.5f : 0.5f - p);
  float compensation_target = 1.0f - PhaseShare(half_angle / g);
  const float dispersion_target = Clamp(dispersion, -1.0f, 1.0f);
  float shortfall_target = 0.0f;
  int length = 0;
  if (dispersion_on_) {
    const float w = std::min(kTwoPi / delay_target, corner_top_);
    blocker_pole_ = 1.0f - kBlockerCorner * w;
    blocker_scale_ = 0.5f * (1.0f + blocker_pole_);  // both pass 1 at half the sample rate
    // DC gain 1 / (1 + loss / 2), pole at (1 + loss / 2) loss / pi of the
    // fundamental (or of the top of the corners' range): the slowest mode
    // near DC is just critically damped.
    const float zero_corner = shelf_loss * w / 3.14159265f;
    shelf_pole_ = 1.0f - (1.0f + 0.5f * shelf_loss) * zero_corner;
    shelf_zero_ = 1.0f - zero_corner;
    shelf_scale_ = (1.0f + shelf_pole_) / (1.0f + shelf_zero_);
    // Both lead the fundamental: the loop reads that much longer.
    compensation_target +=
        LeadShare(blocker_pole_, 1.0f, half_angle) + LeadShare(shelf_pole_, shelf_zero_, half_angle);
    length = StretchLength(delay_target * compensation_target - 1.0f, dispersion_target);
    shortfall_target = StretchShortfall(delay_target, length, dispersion_target);
  }
  // The all-pass keeps one length through the call, so the jitter moves
  // only the main line and the shortfall found for that length holds. While
  // the delay moves, the shorter of the old and new lengths keeps the main
  // line from running short.
  stretch_length_ = std::min(length, last_length_);
  last_length_ = length;

  if (count == 0) {
    brightness_ramp_ = brightness_target;
    damping_gain_ = gain_target;
    delay_ = delay_target;
    tap_ = tap_target;
    compensation_ = compensation_target;
    shortfall_ = shortfall_target;
    stretch_length_ = length;
    dispersion_state_ = dispersion_target;
    return false;
  }
  const float n = 1.0f / static_cast<float>(count);
  step_.brightness = (brightness_target - brightness_ramp_) * n;
  step_.damping = (gain_target - damping_gain_) * n;
  step_.delay = (delay_target - delay_) * n;
  step_.tap = (tap_target - tap_) * n;
  step_.compensation = (compensation_target - compensation_) * n;
  step_.shortfall = (shortfall_target - shortfall_) * n;
  step_.dispersion = (dispersion_target - dispersion_state_) * n;

  clock_step_ = clock_step;
  if (dispersion_on_) {
    jitter_rate_ = SemitonesToRatio(48.0f * b - 48.0f);
    jitter_scale_ = 1.0f / (jitter_rate_ + 0.2f);
  }
  return true;
}

template <bool kDispersion, class Input, class Noise>
void WaveguideString::Run(Input excitation, float* main_out, float* second_out, size_t count,
                          Noise noise) {
  // The state lives in locals through the loop: the outputs are floats too,
  // and stores through them would otherwise reload every field each sample.
  float* const line = line_;
  int w = write_position_;
  float clock = clock_;
  float delay = delay_;
  float compensation = compensation_;
  float tap = tap_;
  float x1 = x1_;
  float x2 = x2_;
  float brightness_ramp = brightness_ramp_;
  float damping_gain = damping_gain_;
  LoopFilter filter = loop_filter_;
  float main_current = main_current_;
  float main_previous = main_previous_;
  float second_current = second_current_;
  float second_previous = second_previous_;
  float dispersion_state = dispersion_state_;
  float jitter = jitter_;
  float shortfall = shortfall_;
  float bridge = bridge_;
  float blocker_in = blocker_in_;
  float blocker_out = blocker_out_;
  float shelf_in = shelf_in_;
  float shelf_out = shelf_out_;
  int stretch_w = stretch_write_position_;
  const Ramps step = step_;
  const float clock_step = clock_step_;

  for (size_t i = 0; i < count; ++i) {
    clock += clock_step;
    if (clock > 1.0f) {
      clock -= 1.0f;
      delay += step.delay;
      compensation += step.compensation;
      tap += step.tap;
      const float loop = delay * compensation - 1.0f;

      float x = excitation[i];
      if constexpr (kDispersion) {
        dispersion_state += step.dispersion;
        const float a = dispersion_state;
        jitter -= jitter_rate_ * (jitter + jitter_scale_ * noise());
        const float j = a > 0.75f ? 4.0f * a - 3.0f : 0.0f;
        const float jitter_amount = 0.025f * j * j;
        const float curving = a < 0.0f ? -a : 0.0f;
        // The bridge term can push the read far out either way: the read
        // stays inside the line.
        const float total = Clamp(
            (1.0f + jitter_amount * jitter - 0.01f * curving * curving * bridge) * loop, 1.0f,
            kMaxDelay);
        shortfall += step.shortfall;
        float s;
        if (stretch_length_ >= kMinStretch) {
          // The main line makes up what the all-pass falls short of its
          // length at the fundamental.
          s = ReadLine(line, w, total - static_cast<float>(stretch_length_) + shortfall);
          s = RingAllPass(stretch_, kStretchMask, stretch_w, stretch_length_, StretchCoefficient(a), s);
        } else {
          s = ReadLine(line, w, total);
        }
        const float blocked = blocker_scale_ * (s - blocker_in) + blocker_pole_ * blocker_out;
        blocker_in = s;
        blocker_out = blocked;
        const float y = shelf_scale_ * (blocked - shelf_zero_ * shelf_in) + shelf_pole_ * shelf_out;
        shelf_in = blocked;
        shelf_out = y;
        const float over = (y > 0.0f ? y : -y) - 0.025f;
        bridge = 2.0f * (over > 0.0f ? over : 0.0f) * (y > 0.0f ? 1.0f : -1.5f);
        x += y;
      } else {
        x += ReadLine(line, w, loop);
      }

      const float B = brightness_ramp;
      const float y = (0.5f + 0.5f * B) * x1 + (0.25f - 0.25f * B) * (x + x2);
      x2 = x1;
      x1 = x;
      brightness_ramp += step.brightness;

      const float lp = SvfProcess(y * damping_gain, filter.g, filter.r, filter.h, filter.s1, filter.s2).lp;
      damping_gain += step.damping;

      line[w] = lp;
      line[w + kLineSize] = lp;
      w = (w - 1) & kLineMask;

      main_previous = main_current;
      main_current = lp;
      second_previous = second_current;
      second_current = ReadTap(line, w, delay * tap);
    }
    main_out[i] += main_previous + (main_current - main_previous) * clock;
    second_out[i] += second_previous + (second_current - second_previous) * clock;
  }

  write_position_ = w;
  clock_ = clock;
  delay_ = delay;
  compensation_ = compensation;
  tap_ = tap;
  x1_ = x1;
  x2_ = x2;
  brightness_ramp_ = brightness_ramp;
  damping_gain_ = damping_gain;
  loop_filter_ = filter;
  main_current_ = main_current;
  main_previous_ = main_previous;
  second_current_ = second_current;
  second_previous_ = second_previous;
  if constexpr (kDispersion) {
    dispersion_state_ = dispersion_state;
    jitter_ = jitter;
    shortfall_ = shortfall;
    bridge_ = bridge;
    blocker_in_ = blocker_in;
    blocker_out_ = blocker_out;
    shelf_in_ = shelf_in;
    shelf_out_ = shelf_out;
    stretch_write_position_ = stretch_w;
  }
}

void StringLanes::Add(WaveguideString& string, const float* excitation, float* main_out,
                      float* second_out) {
  --to_come_;
  if (!string.Prepare(count_)) return;
  // Side by side every lane's clock steps by exactly 1, so each sample moves
  // the loop.
  const bool alone = used_ == 0 && to_come_ <= 0;
  const bool joins = !alone && count_ <= kMaxCount && string.clock_step_ == 1.0f;
  if (!joins || string.dispersion_on_ != dispersion_on_) Finish();
  if (!joins) {
    string.RunVariant(excitation, main_out, second_out, count_, DrawNoise{});
    return;
  }
  const int lane = used_++;
  dispersion_on_ = string.dispersion_on_;
  strings_[lane] = &string;
  main_out_[lane] = main_out;
  second_out_[lane] = second_out;
  for (size_t i = 0; i < count_; ++i) excitation_[i][lane] = excitation[i];
  if (dispersion_on_)
    for (size_t i = 0; i < count_; ++i) noise_[i][lane] = DrawNoise{}();
  if (used_ == kLanes) Finish();
}

void StringLanes::Finish() {
  if (used_ == 0) return;
  if (used_ == 1) {
    // Alone, a string runs faster on its own.
    const float* next = &noise_[0][0];
    strings_[0]->RunVariant(Column{&excitation_[0][0]}, main_out_[0], second_out_[0], count_, [&next] {
      const float noise = *next;
      next += kLanes;
      return noise;
    });
    used_ = 0;
    return;
  }
  if (used_ == 2) {
    // Two run in half vectors.
    if (dispersion_on_)
      Run<true, 2>();
    else
      Run<false, 2>();
    used_ = 0;
    return;
  }
  // Lanes past the last string repeat lane 0: they write what it writes,
  // and their outputs are dropped.
  for (size_t i = 0; i < count_; ++i) {
    for (int l = used_; l < kLanes; ++l) {
      excitation_[i][l] = excitation_[i][0];
      if (dispersion_on_) noise_[i][l] = noise_[i][0];
    }
  }
  if (dispersion_on_)
    Run<true, kLanes>();
  else
    Run<false, kLanes>();
  used_ = 0;
}

// WaveguideString::Run for up to kLanes strings at once, each lane the same
// arithmetic as one string's. The lane loops over whole vectors are what the
// compiler vectorises; only the line reads and writes and the outputs go
// lane by lane.
template <bool kDispersion, int L>
void StringLanes::Run() {
  constexpr float kMax = WaveguideString::kMaxDelay;
  const int used = used_;
  float* line[L];
  int w[L];
  float delay[L], compensation[L], tap[L], x1[L], x2[L], brightness[L], damping[L];
  float g[L], r[L], h[L], s1[L], s2[L];
  float main_current[L], main_previous[L], second_current[L], second_previous[L];
  float delay_step[L], compensation_step[L], tap_step[L], brightness_step[L], damping_step[L];
  float* stretch[L];
  int stretch_w[L], stretch_length[L];
  float dispersion[L], dispersion_step[L], shortfall[L], shortfall_step[L];
  float jitter[L], jitter_rate[L], jitter_scale[L], bridge[L];
  float blocker_pole[L], blocker_scale[L], blocker_in[L], blocker_out[L];
  float shelf_pole[L], shelf_zero[L], shelf_scale[L], shelf_in[L], shelf_out[L];
  // The state a call moves on, lane by lane: read in before, written back
  // after.
  const auto moving = [&](WaveguideString& s, int l, auto&& move) {
    move(s.write_position_, w[l]);
    move(s.delay_, delay[l]);
    move(s.compensation_, compensation[l]);
    move(s.tap_, tap[l]);
    move(s.x1_, x1[l]);
    move(s.x2_, x2[l]);
    move(s.brightness_ramp_, brightness[l]);
    move(s.damping_gain_, damping[l]);
    move(s.loop_filter_.s1, s1[l]);
    move(s.loop_filter_.s2, s2[l]);
    move(s.main_current_, main_current[l]);
    move(s.main_previous_, main_previous[l]);
    move(s.second_current_, second_current[l]);
    move(s.second_previous_, second_previous[l]);
    if constexpr (kDispersion) {
      move(s.stretch_write_position_, stretch_w[l]);
      move(s.dispersion_state_, dispersion[l]);
      move(s.shortfall_, shortfall[l]);
      move(s.jitter_, jitter[l]);
      move(s.bridge_, bridge[l]);
      move(s.blocker_in_, blocker_in[l]);
      move(s.blocker_out_, blocker_out[l]);
      move(s.shelf_in_, shelf_in[l]);
      move(s.shelf_out_, shelf_out[l]);
    }
  };
  for (int l = 0; l < L; ++l) {
    WaveguideString& s = *strings_[l < used ? l : 0];
    moving(s, l, [](const auto& field, auto& lane) { lane = field; });
    line[l] = s.line_;
    g[l] = s.loop_filter_.g;
    r[l] = s.loop_filter_.r;
    h[l] = s.loop_filter_.h;
    delay_step[l] = s.step_.delay;
    compensation_step[l] = s.step_.compensation;
    tap_step[l] = s.step_.tap;
    brightness_step[l] = s.step_.brightness;
    damping_step[l] = s.step_.damping;
    if constexpr (kDispersion) {
      stretch[l] = s.stretch_;
      stretch_length[l] = s.stretch_length_;
      dispersion_step[l] = s.step_.dispersion;
      shortfall_step[l] = s.step_.shortfall;
      jitter_rate[l] = s.jitter_rate_;
      jitter_scale[l] = s.jitter_scale_;
      blocker_pole[l] = s.blocker_pole_;
      blocker_scale[l] = s.blocker_scale_;
      shelf_pole[l] = s.shelf_pole_;
      shelf_zero[l] = s.shelf_zero_;
      shelf_scale[l] = s.shelf_scale_;
    }
  }

  float main_add[kMaxCount][L], second_add[kMaxCount][L];
  for (size_t i = 0; i < count_; ++i) {
    // The loop read, as ReadLine: age clamped to 1..kMaxDelay (a NaN to 1).
    // The clamps and the conversion sit in loops of their own, or the
    // compiler keeps the clamps' branches.
    float age[L], t[L];
    int at[L], whole[L];
    for (int l = 0; l < L; ++l) {
      delay[l] += delay_step[l];
      compensation[l] += compensation_step[l];
      tap[l] += tap_step[l];
      age[l] = delay[l] * compensation[l] - 1.0f;
    }
    if constexpr (kDispersion) {
      float total[L];
      for (int l = 0; l < L; ++l) {
        dispersion[l] += dispersion_step[l];
        const float a = dispersion[l];
        jitter[l] -= jitter_rate[l] * (jitter[l] + jitter_scale[l] * noise_[i][l]);
        const float j = Choose(a > 0.75f, 4.0f * a - 3.0f, 0.0f);
        const float jitter_amount = 0.025f * j * j;
        const float curving = Choose(a < 0.0f, -a, 0.0f);
        const float bent = (1.0f + jitter_amount * jitter[l] - 0.01f * curving * curving * bridge[l]) * age[l];
        const float low = bent > 1.0f ? bent : 1.0f;
        total[l] = low < kMax ? low : kMax;
      }
      for (int l = 0; l < L; ++l) {
        shortfall[l] += shortfall_step[l];
        const float stretched = total[l] - static_cast<float>(stretch_length[l]) + shortfall[l];
        age[l] = Choose(stretch_length[l] >= kMinStretch, stretched, total[l]);
      }
    }
    for (int l = 0; l < L; ++l) {
      const float low = age[l] > 1.0f ? age[l] : 1.0f;
      age[l] = low < kMax ? low : kMax;
    }
    for (int l = 0; l < L; ++l) {
      const int k = static_cast<int>(age[l]);
      t[l] = age[l] - static_cast<float>(k);
      whole[l] = k;
      at[l] = w[l] + k - 1;
    }
    // Four neighbours a lane, read at once. With an age below 2 the point
    // before the newest sample repeats it.
    float p[L][4];
#pragma GCC unroll 4
    for (int l = 0; l < L; ++l) std::memcpy(p[l], line[l] + at[l], sizeof(p[l]));
    float x[L];
    for (int l = 0; l < L; ++l) {
      const float before = whole[l] > 1 ? p[l][0] : p[l][1];
      x[l] = Hermite(before, p[l][1], p[l][2], p[l][3], t[l]);
    }
    if constexpr (kDispersion) {
      // The stretch all-pass, in the lanes that run it.
      float m[L], k[L], q[L];
#pragma GCC unroll 4
      for (int l = 0; l < L; ++l) m[l] = stretch[l][(stretch_w[l] + stretch_length[l]) & kStretchMask];
      for (int l = 0; l < L; ++l) {
        k[l] = StretchCoefficient(dispersion[l]);
        q[l] = x[l] + k[l] * m[l];
      }
#pragma GCC unroll 4
      for (int l = 0; l < L; ++l)
        if (stretch_length[l] >= kMinStretch) stretch[l][stretch_w[l]] = q[l];
      for (int l = 0; l < L; ++l) {
        const bool on = stretch_length[l] >= kMinStretch;
        stretch_w[l] = on ? (stretch_w[l] - 1) & kStretchMask : stretch_w[l];
        const float s = Choose(on, m[l] - k[l] * q[l], x[l]);
        const float blocked = blocker_scale[l] * (s - blocker_in[l]) + blocker_pole[l] * blocker_out[l];
        blocker_in[l] = s;
        blocker_out[l] = blocked;
        const float y = shelf_scale[l] * (blocked - shelf_zero[l] * shelf_in[l]) + shelf_pole[l] * shelf_out[l];
        shelf_in[l] = blocked;
        shelf_out[l] = y;
        const float over = Choose(y > 0.0f, y, -y) - 0.025f;
        bridge[l] = 2.0f * Choose(over > 0.0f, over, 0.0f) * Choose(y > 0.0f, 1.0f, -1.5f);
        x[l] = y;
      }
    }
    float lp[L];
    for (int l = 0; l < L; ++l) {
      const float in = excitation_[i][l] + x[l];
      const float B = brightness[l];
      const float y = (0.5f + 0.5f * B) * x1[l] + (0.25f - 0.25f * B) * (in + x2[l]);
      x2[l] = x1[l];
      x1[l] = in;
      brightness[l] += brightness_step[l];
      lp[l] = SvfProcess(y * damping[l], g[l], r[l], h[l], s1[l], s2[l]).lp;
      damping[l] += damping_step[l];
      main_previous[l] = main_current[l];
      main_current[l] = lp[l];
    }
#pragma GCC unroll 4
    for (int l = 0; l < L; ++l) {
      line[l][w[l]] = lp[l];
      line[l][w[l] + WaveguideString::kLineSize] = lp[l];
    }
    // The tap, as ReadTap.
    int tap_at[L];
    float u[L];
    for (int l = 0; l < L; ++l) {
      w[l] = (w[l] - 1) & kLineMask;
      const float a = delay[l] * tap[l];
      const float low = a > 0.0f ? a : 0.0f;
      age[l] = low < kMax ? low : kMax;
    }
    for (int l = 0; l < L; ++l) {
      const int k = static_cast<int>(age[l]);
      u[l] = age[l] - static_cast<float>(k);
      tap_at[l] = w[l] + 1 + k;
    }
    float a[L], b[L];
#pragma GCC unroll 4
    for (int l = 0; l < L; ++l) {
      a[l] = line[l][tap_at[l]];
      b[l] = line[l][tap_at[l] + 1];
    }
    for (int l = 0; l < L; ++l) {
      second_previous[l] = second_current[l];
      second_current[l] = a[l] + (b[l] - a[l]) * u[l];
      main_add[i][l] = main_previous[l] + (main_current[l] - main_previous[l]) * 1.0f;
      second_add[i][l] = second_previous[l] + (second_current[l] - second_previous[l]) * 1.0f;
    }
  }
  // Added lane by lane, as the strings' calls in turn would.
  for (int l = 0; l < used; ++l) {
    for (size_t i = 0; i < count_; ++i) {
      main_out_[l][i] += main_add[i][l];
      second_out_[l][i] += second_add[i][l];
    }
  }

  for (int l = 0; l < used; ++l) moving(*strings_[l], l, [](auto& field, const auto& lane) { field = lane; });
}

}  // namespace dsp
