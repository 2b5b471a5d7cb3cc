// FM, FEEDBACK FM, CHAOTIC FM and DIGI MOD. Phases and phase offsets are
// unsigned and wrap by design.
#include <algorithm>

#include "tesmar/lookup.h"
#include "tesmar/pitch.h"
#include "tesmar/helpers.h"
#include "tesmar/shape_oscillator.h"

namespace tesmar {
namespace {

// A phase offset of `amount` times a sine, reduced modulo one cycle.
uint32_t PhaseOffset(int64_t amount, int32_t sine) { return static_cast<uint32_t>(amount * sine); }

}  // namespace

uint32_t ShapeOscillator::FmModulatorIncrement() const {
  // COLOR (already quantized to musical ratios) sets the modulator's pitch
  // relative to the carrier.
  return IncrementFromPitch(pitch_ + ((parameter_[1] - 16384) >> 1) + kOctave) >> 1;
}

int32_t ShapeOscillator::TakePreviousTimbre() {
  const int32_t previous = previous_parameter_[0];
  previous_parameter_[0] = parameter_[0];
  return previous;
}

// FM and FEEDBACK FM: carrier and modulator step together, a sync restarts
// both, TIMBRE ramps over the block; `sample` makes each output from the
// TIMBRE and the modulator's phase.
template <class Sample>
void ShapeOscillator::RenderFmPair(const uint8_t* sync, int16_t* out, int n, Sample sample) {
  const uint32_t modulator_increment = FmModulatorIncrement();
  const int32_t timbre_from = TakePreviousTimbre();
  const int32_t timbre_to = parameter_[0];
  uint32_t& modulator = state_.fm.modulator_phase;
  for (int j = 0; j < n; ++j) {
    const int32_t timbre = RampAt(timbre_from, timbre_to, j, n);
    phase_ += phase_increment_;
    if (sync[j]) phase_ = modulator = 0;
    modulator += modulator_increment;
    out[j] = sample(timbre, modulator);
  }
}

void ShapeOscillator::RenderFm(const uint8_t* sync, int16_t* out, int n) {
  RenderFmPair(sync, out, n, [this](int32_t timbre, uint32_t modulator) {
    return SineAt(phase_ + PhaseOffset(4 * int64_t{timbre}, SineAt(modulator)));
  });
}

void ShapeOscillator::RenderFeedbackFm(const uint8_t* sync, int16_t* out, int n) {
  // Less feedback at high ratios and pitches, where it would only hiss.
  const int32_t feedback =
      dsp::Clamp(32767 - 4 * (pitch_ + ((parameter_[1] - 16384) >> 1) - 9216), 0, 32767);
  int32_t& y = state_.fm.previous_y;
  RenderFmPair(sync, out, n, [this, feedback, &y](int32_t timbre, uint32_t modulator) {
    const int32_t m = SineAt(modulator + (static_cast<uint32_t>(y) << 14));
    y = SineAt(phase_ + PhaseOffset(2 * int64_t{feedback * timbre >> 15}, m));
    return static_cast<int16_t>(y);
  });
}

void ShapeOscillator::RenderChaoticFm(const uint8_t* sync, int16_t* out, int n) {
  const uint32_t modulator_increment = FmModulatorIncrement();
  const int32_t timbre_from = TakePreviousTimbre();
  const int32_t timbre_to = parameter_[0];
  uint32_t& modulator = state_.fm.modulator_phase;
  // The output bends the modulator's own speed.
  const uint32_t base = modulator_increment >> 8;
  // The modulator locks to the carrier in ways that leave the wave off zero
  // by as much as TIMBRE and COLOR make it. Its middle is its mean over four
  // cycles of the carrier (as many as the memory holds at the lowest
  // notes): the locked patterns repeat every one, two or four cycles, and
  // whole repeats leave the mean with nothing of the sound itself. A cycle
  // longer than the memory (below about 12 Hz) has no mean it could hold.
  const MeanWindow window = WholeCycles(delay_, 4);
  state_.running_mean.Fit(delay_line_, window.length);
  for (int j = 0; j < n; ++j) {
    const int32_t timbre = RampAt(timbre_from, timbre_to, j, n);
    if (sync[j]) {
      phase_ = modulator = 0;
    } else {
      phase_ += phase_increment_;
    }
    const int32_t y = SineAt(phase_ + PhaseOffset(2 * int64_t{timbre}, SineAt(modulator)));
    modulator += base * static_cast<uint32_t>(129 + (y >> 9));
    out[j] = static_cast<int16_t>(y);
    state_.running_mean.Push(delay_line_, y);
  }
  // Until the memory holds a whole window, the mean of what it holds, once
  // that is a whole cycle: the mean of less swings with the wave itself.
  if (window.fits) {
    CentreOnMean(std::min(Cycle(), window.length));
  } else {
    centre_ = 0;
  }
}

void ShapeOscillator::RenderDigiMod(const uint8_t*, int16_t* out, int n) {
  // QPSK: a carrier keyed by two-bit symbols of a looping message of a
  // preamble and bytes drawn from COLOR.
  static constexpr int32_t kInPhase[4] = {23100, -23100, -23100, 23100};
  static constexpr int32_t kQuadrature[4] = {23100, 23100, -23100, -23100};
  static constexpr int32_t kMessageSymbols = 1088;
  ShapeState::DigitalModulation& s = state_.digital;
  const uint32_t symbol_increment =
      IncrementFromPitch(static_cast<int16_t>(pitch_ - kOctave + ((parameter_[0] - 32767) >> 3)));
  if (TakeStrike()) s.count = 0;
  for (int j = 0; j < n; ++j) {
    s.symbol_phase += symbol_increment;
    if (s.symbol_phase < symbol_increment) {
      ++s.count;
      if (s.count & 3) {
        s.data >>= 2;
      } else if (s.count >= kMessageSymbols) {
        s.count = 0;
        s.data = 0;
      } else if (s.count <= 31) {
        s.data = 0;
      } else if (s.count <= 47) {
        s.data = 153;
      } else if (s.count <= 63) {
        s.data = 204;
      } else {
        const uint32_t m = static_cast<uint32_t>(parameter_[1]) + 3 * s.filtered_color;
        s.filtered_color = m >> 2;
        s.data = m >> 9;
      }
    }
    phase_ += phase_increment_;
    const int k = static_cast<int>(s.data & 3);
    out[j] = static_cast<int16_t>((kInPhase[k] * SineAt(phase_ + (1u << 30)) >> 15) +
                                  (kQuadrature[k] * SineAt(phase_) >> 15));
  }
}

}  // namespace tesmar
