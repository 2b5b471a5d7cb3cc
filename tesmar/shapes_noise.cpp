// FILT NOISE, TWIN HOLMET, CLOCKED NSE, GRANULAR and PARTICLES.
#include <algorithm>
#include <cstdint>

#include "tesmar/helpers.h"
#include "tesmar/lookup.h"
#include "tesmar/pitch.h"
#include "tesmar/shape_oscillator.h"

namespace tesmar {
namespace {

// White noise of 16 bits' range.
int32_t Noise() { return static_cast<int32_t>(Rand()) >> 17; }

// One step of a two-pole resonator: gain x / 65536 + a y1 - b y2, all /32768.
int32_t Resonate(int64_t gain, int64_t x, int64_t a, int64_t b, int32_t* y) {
  const int32_t v = dsp::ClampSample(gain * x / 65536 + (a * y[0] >> 15) - (b * y[1] >> 15));
  y[1] = y[0];
  y[0] = v;
  return v;
}

}  // namespace

void ShapeOscillator::RenderFiltNoise(const uint8_t*, int16_t* out, int n) {
  // A state-variable filter at the pitch; TIMBRE sets resonance, COLOR
  // sweeps low-pass, band-pass, high-pass.
  ShapeState::FilteredNoise& s = state_.filtered_noise;
  const int64_t f = SemitoneAt(kFilterCutoffTable, pitch_);
  const int64_t damp = SemitoneAt(kFilterDampTable, parameter_[0]);
  const int64_t gain_limit = SemitoneAt(kFilterGainTable, parameter_[0]);
  const int64_t gain = gain_limit < f ? gain_limit * 32767 / f : 32767;
  const int64_t color = parameter_[1];
  const int64_t hp_weight = color > 16384 ? color - 16384 : 0;
  const int64_t lp_weight = color < 16384 ? 16384 - color : 0;
  const int64_t bp_weight = color < 16384 ? color : 32767 - color;
  for (int j = 0; j < n; ++j) {
    const int64_t hp = s.filter.Step(Noise(), f, damp);
    const int64_t v = dsp::ClampSample((hp * hp_weight >> 14) + (s.filter.lp * lp_weight >> 14) +
                                       (s.filter.bp * bp_weight >> 14));
    out[j] = Shape(kSoftClipShaper, static_cast<int32_t>(gain * v >> 15));
  }
}

void ShapeOscillator::RenderTwinHolmet(const uint8_t*, int16_t* out, int n) {
  // Noise into two resonators: one at the pitch, one COLOR moves around it.
  ShapeState::TwinHolmet& s = state_.twin;
  const int32_t timbre = parameter_[0];
  const int32_t pitches[2] = {dsp::Clamp(pitch_, 0, 16383),
                              dsp::Clamp(pitch_ + (parameter_[1] >> 1) - 8192, 0, 16383)};
  const int64_t r = 65240 + (timbre >> 7);
  int64_t a[2], g[2];
  for (int k = 0; k < 2; ++k) {
    a[k] = r * SemitoneAt(kResonatorCoefficientTable, pitches[k]) >> 16;
    g[k] = SemitoneAt(kResonatorGainTable, pitches[k]);
  }
  const int64_t b = r * r >> 17;
  const int64_t drive = 8191 - (timbre >> 2);
  for (int j = 0; j + 1 < n; j += 2) {
    const int64_t x = Noise();
    const int64_t sum = int64_t{Resonate(g[0], x, a[0], b, s.y[0])} + Resonate(g[1], x, a[1], b, s.y[1]);
    const int32_t z = dsp::ClampSample(sum + (drive * sum >> 13));
    out[j] = out[j + 1] = Shape(kSoftClipShaper, z);
  }
}

void ShapeOscillator::RenderClockedNoise(const uint8_t* sync, int16_t* out, int n) {
  // Sample-and-hold noise clocked at the pitch, on COLOR's number of
  // levels, replaying the same sequence over a cycle TIMBRE sets.
  ShapeState::ClockedNoise& s = state_.clocked;
  previous_parameter_[1] = Hysteresis(previous_parameter_[1], parameter_[1], 64);
  previous_parameter_[0] = Hysteresis(previous_parameter_[0], parameter_[0], 16);
  if (TakeStrike()) s.seed = Rand();
  const uint32_t cycle_increment = IncrementFromPitch(previous_parameter_[0] - 16384) << 1;
  uint32_t clock = phase_increment_;
  for (int k = 0; k < 3; ++k) clock = clock < (1u << 31) ? clock << 1 : clock;
  const int32_t color = previous_parameter_[1];
  const uint32_t quantum = 65536 / static_cast<uint32_t>(color < 1024 ? 2 : (color >> 10) + 1);
  const uint32_t offset = quantum >> 1;
  // A short cycle repeats as a wave whose mean, drawn anew by each strike's
  // seed, stands off zero by as much as a third of full scale: each note
  // would step it. Its middle is the mean of the values held over the last
  // whole cycle, which the delay memory keeps a value a clock tick: in a
  // sequence that repeats, every cycle's worth of values has the one mean.
  // A cycle longer than the memory plays as noise, its mean within about a
  // hundredth of full scale, and is left as it is.
  constexpr uint32_t kMask = kDelayWords - 1;
  const uint64_t ticks =
      cycle_increment ? ((uint64_t{1} << 32) + cycle_increment - 1) / cycle_increment - 1 : ~uint64_t{0};
  const auto length = static_cast<int32_t>(std::clamp<uint64_t>(ticks, 1, kMask));
  state_.running_mean.Fit(delay_line_, length);
  for (int j = 0; j < n; ++j) {
    if (sync[j]) {
      phase_ = 0;
    } else {
      phase_ += clock;
    }
    if (phase_ < clock) {
      s.cycle_phase += cycle_increment;
      s.word = dsp::LcgStep(s.word);
      if (s.cycle_phase < cycle_increment) {
        s.word = s.seed;
        s.cycle_phase = cycle_increment;
      }
      s.held = static_cast<int16_t>(static_cast<uint16_t>(offset + ((s.word & 0xFFFF) / quantum) * quantum));
      phase_ = clock;
      state_.running_mean.Push(delay_line_, s.held);
    }
    out[j] = static_cast<int16_t>(s.held);
  }
  if (ticks > kMask) {
    centre_ = 0;
  } else {
    CentreOnMean(length);
  }
}

void ShapeOscillator::RenderGranular(const uint8_t*, int16_t* out, int n) {
  // Four sine grains at random moments; TIMBRE sets their length, COLOR
  // how far their pitch scatters.
  constexpr uint32_t kGrainEnd = 1u << 24;
  ShapeState::Grain* grains = state_.granular.grain;
  const int64_t color = parameter_[1];
  for (int g = 0; g < 4; ++g) {
    ShapeState::Grain& grain = grains[g];
    if (grain.envelope_phase <= kGrainEnd && grain.envelope_increment != 0) continue;
    grain.envelope_increment = 0;
    if ((Rand() & 0xC000) != 0) continue;
    const int64_t x = SignedHigh(Rand()) * color;
    const int64_t scatter = (x >> 16) >= 0 ? x >> 23 : x >> 24;
    grain.envelope_phase = 0;
    grain.envelope_increment = static_cast<uint32_t>(kGrainDurationTable[parameter_[0] >> 7]) << 3;
    grain.increment = static_cast<uint32_t>(phase_increment_ + scatter * (phase_increment_ >> 8));
  }
  for (int j = 0; j < n; ++j) {
    int64_t y = 0;
    for (int g = 0; g < 4; ++g) {
      ShapeState::Grain& grain = grains[g];
      grain.phase += grain.increment;
      grain.envelope_phase += grain.envelope_increment;
      // A grain past its window's end is silent until the next block
      // retires it.
      const uint32_t at = grain.envelope_phase >> 16;
      const int64_t window = at < kGrainWindow.size() ? kGrainWindow[at] : 0;
      y += SineAt(grain.phase) * window;
    }
    out[j] = dsp::Saturate16(y >> 17);
  }
}

void ShapeOscillator::RenderParticles(const uint8_t*, int16_t* out, int n) {
  // Random impulses ring three resonators whose pitches COLOR scatters.
  ShapeState::Particles& s = state_.particles;
  const int64_t color = parameter_[1];
  const uint32_t density = static_cast<uint32_t>(parameter_[0]) + 1024;
  for (int j = 0; j + 1 < n; j += 2) {
    const uint32_t r = Rand();
    if ((r & 0x7FFFFF) < density) {
      const int64_t spread = static_cast<int64_t>(r & 4095) - 2048;
      const int64_t wide = static_cast<int64_t>((r >> 15) & 8191) - 4096;
      const int64_t pitches[3] = {pitch_ + ((color * spread) * 3 >> 17) + 1536, pitch_ + (color * spread >> 15) + 2432,
                                  pitch_ + (color * wide >> 16) + 1936};
      for (int k = 0; k < 3; ++k) {
        const int32_t p = static_cast<int32_t>(pitches[k] < 0 ? 0 : (pitches[k] > 16383 ? 16383 : pitches[k]));
        s.gain[k] = SemitoneAt(kResonatorGainTable, p);
        s.coefficient[k] = SemitoneAt(kResonatorCoefficientTable, p) * 32636 >> 15;
      }
      s.envelope = 65535;
    }
    const int64_t x = int64_t{static_cast<int16_t>(r & 0xFFFF)} * s.envelope >> 16;
    int64_t y = 0;
    for (int k = 0; k < 3; ++k) y += Resonate(s.gain[k], x, s.coefficient[k], 32506, s.y[k]);
    out[j] = out[j + 1] = static_cast<int16_t>(dsp::ClampSample(y));
    s.envelope = static_cast<int32_t>(int64_t{s.envelope} * 64763 >> 16);
  }
}

}  // namespace tesmar
