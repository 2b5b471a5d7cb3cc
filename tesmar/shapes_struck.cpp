// STRUCK BELL and STRUCK DRUM: decaying sine partials.
#include "tesmar/helpers.h"
#include "tesmar/lookup.h"
#include "tesmar/pitch.h"
#include "tesmar/shape_oscillator.h"

namespace tesmar {
namespace {

constexpr int kBellPartialCount = static_cast<int>(kBellPartials.size());
constexpr int kDrumPartialCount = static_cast<int>(kDrumPartials.size());
// In kSineWave a quarter turn lands on entry 64, worth 127, so a partial starting there rises from
// almost nothing.
constexpr uint32_t kQuarterCycle = 1u << 30;

// Per partial: level at the strike, and the loss per block as a base factor
// minus a TIMBRE-scaled damping (65536ths).
constexpr int32_t kBellStrike[kBellPartialCount] = {8192,  5488,  8192,  14745, 21872, 13680,
                                                    11960, 10895, 10895, 6144,  10895};
constexpr int32_t kBellLoss[kBellPartialCount] = {65533, 65533, 65533, 65532, 65531, 65531,
                                                  65530, 65529, 65527, 65523, 65519};
constexpr int32_t kBellDamping[kBellPartialCount] = {225, 250, 347, 409, 692, 642, 898, 1120, 1489, 2221, 2944};
constexpr int32_t kDrumStrike[kDrumPartialCount] = {16986, 2654, 3981, 5308, 3981, 2985};

// How much TIMBRE below its top damps the partials.
int32_t Damping(int32_t timbre) {
  // Squaring keeps the damping gentle near the top: 32767 gives 0, 16384 gives 31 and 0 gives 126
  // (127 * 127 >> 7).
  const int32_t d = (32767 - timbre) >> 8;
  return d * d >> 7;
}

}  // namespace

void ShapeOscillator::RenderStruckBell(const uint8_t*, int16_t* out, int n) {
  ShapeState::Bell& s = state_.bell;
  const int32_t spread = parameter_[1] >> 7;
  auto update_increment = [&](int i) {
    // Odd partials move up and even ones down, by 255 pitch units (about two semitones) at COLOR
    // 32767.
    s.increment[i] = IncrementFromPitch(pitch_ + kBellPartials[i] + (i & 1 ? spread : -spread)) << 1;
  };
  if (TakeStrike()) {
    for (int i = 0; i < kBellPartialCount; ++i) {
      s.phase[i] = kQuarterCycle;
      s.amplitude[i] = kBellStrike[i];
      update_increment(i);
    }
  } else {
    // A few partials follow the pitch per block.
    const int last = s.update_index + 3 < kBellPartialCount ? s.update_index + 3 : kBellPartialCount;
    for (int i = s.update_index; i < last; ++i) update_increment(i);
    // Blocks start at 0, 3, 6, 9, 1, 4, 7, 10, 2, 5, 8 and then repeat; a strike leaves this index
    // alone.
    s.update_index = (s.update_index + 3) % kBellPartialCount;
  }
  // From 32000 up the partials hold their level. Below it the shift rounds down, so a positive
  // amplitude loses at least 1 per block and does reach zero. At TIMBRE 0 the first factor is
  // 65533 - 221 = 65312.
  if (parameter_[0] <= 31999) {
    const int32_t d = Damping(parameter_[0]);
    for (int i = 0; i < kBellPartialCount; ++i)
      s.amplitude[i] = (kBellLoss[i] - (d * kBellDamping[i] >> 7)) * s.amplitude[i] >> 16;
  }
  RenderPairs(out, n, s.previous_y, [&](int) {
    int64_t y = 0;
    for (int i = 0; i < kBellPartialCount; ++i) {
      s.phase[i] += s.increment[i];
      y += int64_t{s.amplitude[i]} * SineAt(s.phase[i]);
    }
    // The strike levels add up to 122958, so even aligned 16-bit partials peak near 30739 after
    // the shift; their products need the 64-bit sum.
    return dsp::ClampSample(y >> 17);
  });
}

void ShapeOscillator::RenderStruckDrum(const uint8_t*, int16_t* out, int n) {
  ShapeState::Drum& s = state_.drum;
  const int32_t timbre = parameter_[0];
  const int32_t color = parameter_[1];
  if (TakeStrike()) {
    // A drum that still rings keeps its phases, since resetting them at an audible level would
    // make the output jump.
    if (s.amplitude[0] < 1024) {
      for (uint32_t& phase : s.phase) phase = kQuarterCycle;
    }
    for (int i = 0; i < kDrumPartialCount; ++i) s.target[i] = kDrumStrike[i];
  } else if (timbre < 32000) {
    const int32_t d = Damping(timbre);
    s.target[0] = (65533 - (450 * d >> 7)) * s.amplitude[0] >> 16;
    for (int i = 1; i < 5; ++i) s.target[i] = (65531 - (816 * d >> 7)) * s.amplitude[i] >> 16;
    s.target[5] = (65516 - (3204 * d >> 7)) * s.amplitude[5] >> 16;
  }
  uint32_t increment[kDrumPartialCount];
  for (int i = 0; i < kDrumPartialCount; ++i) increment[i] = IncrementFromPitch(pitch_ + kDrumPartials[i]) << 1;
  // A low-passed noise rattles against partials 1 and 3.
  const int32_t noise_pitch = dsp::Clamp(pitch_ + (color >> 2) - 1536, 0, 32767);
  const int64_t f = CurveAt(kFilterCutoffTable, static_cast<uint32_t>(noise_pitch) << 16);
  const int64_t gain = color <= 12887 ? color + 4096 : 16384;
  const int64_t rattle = color >= 16384 ? ((color - 16384) * 12888) >> 14 : 0;
  // After n / 2 calls x nears 32768, a full ramp at >> 15. With n = 24 the step is 2730 and twelve
  // calls reach 32760. n must not be zero.
  const int32_t ramp_step = 65536 / n;
  int32_t x = 0;
  RenderPairs(out, n, s.previous_y, [&](int) {
    x += ramp_step;
    const int64_t v = dsp::Clamp(SignedHigh(Rand()), -16384, 16384);
    // Each stage filters the fresh output of the one before, so the order matters.
    s.noise[0] += static_cast<int32_t>((v - s.noise[0]) * f >> 15);
    s.noise[1] += static_cast<int32_t>((s.noise[0] - s.noise[1]) * f >> 15);
    s.noise[2] += static_cast<int32_t>((s.noise[1] - s.noise[2]) * f >> 15);
    const int64_t z = s.noise[2];
    int64_t q[kDrumPartialCount];
    int64_t sum = 0;
    for (int i = 0; i < kDrumPartialCount; ++i) {
      const int64_t amplitude = s.amplitude[i] + ((s.target[i] - s.amplitude[i]) * x >> 15);
      s.phase[i] += increment[i];
      q[i] = amplitude * SineAt(s.phase[i]) >> 16;
      sum += q[i];
    }
    // Multiplying the noise by a partial lets the rattle die away with it. Up to COLOR 16384 only
    // partial 1 rattles.
    const int64_t y = q[0] + (sum * gain >> 14) + (((q[1] * z) >> 8) * (12288 - rattle) >> 14) +
                      (((q[3] * z) >> 9) * rattle >> 14);
    return dsp::ClampSample(y);
  });
  // Landing exactly on the targets removes the ramp's rounding shortfall before the next block
  // starts from here.
  for (int i = 0; i < kDrumPartialCount; ++i) s.amplitude[i] = s.target[i];
}

}  // namespace tesmar
