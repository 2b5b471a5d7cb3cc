// RING, SAW SWARM, the SAW COMB comb stage, TOY and the four ZERO filters.
#include "tesmar/lookup.h"
#include "tesmar/pitch.h"
#include "tesmar/helpers.h"
#include "tesmar/shape_oscillator.h"

namespace tesmar {

void ShapeOscillator::RenderRing(const uint8_t* sync, int16_t* out, int n) {
  const uint32_t m1 = IncrementFromPitch(pitch_ + (parameter_[0] >> 2) - 4096);
  const uint32_t m2 = IncrementFromPitch(pitch_ + (parameter_[1] >> 2) - 4096);
  uint32_t* modulator = state_.ring.modulator_phase;
  uint32_t carrier = phase_ + (1u << 30);
  for (int j = 0; j < n; ++j) {
    if (sync[j]) {
      carrier = 0;
      modulator[0] = modulator[1] = 0;
    } else {
      carrier += phase_increment_;
    }
    modulator[0] += m1;
    modulator[1] += m2;
    const int32_t x = SineAt(modulator[1]) * (SineAt(carrier) * SineAt(modulator[0]) >> 16);
    out[j] = Shape(kSoftClipShaper, x >> 16);
  }
  phase_ = carrier - (1u << 30);
}

void ShapeOscillator::RenderSawSwarm(const uint8_t* sync, int16_t* out, int n) {
  ShapeState::Swarm& s = state_.swarm;
  if (TakeStrike()) {
    for (uint32_t& phase : s.phase) phase = Rand();
  }
  // Seven saws spread symmetrically around the pitch.
  const int32_t spread = (parameter_[0] + 1024) * (parameter_[0] + 1024) >> 9;
  uint32_t increment[7];
  for (int v = 0; v < 7; ++v) {
    const int32_t detune = spread * (v - 3);
    const int32_t semitone_step = pitch_ + (detune >> 16);
    const uint64_t a = IncrementFromPitch(semitone_step);
    const uint64_t b = IncrementFromPitch(semitone_step + 1);
    increment[v] = static_cast<uint32_t>(a + ((b - a) * static_cast<uint32_t>(detune & 0xFFFF) >> 16));
  }
  // COLOR sets a resonance-free high-pass around the pitch.
  const int32_t color = parameter_[1];
  int32_t cutoff_pitch = color < 10922 ? pitch_ + ((color - 10922) * 24 >> 5) : pitch_ + ((color - 10922) * 12 >> 5);
  cutoff_pitch = cutoff_pitch < 0 ? 0 : (cutoff_pitch > 32767 ? 32767 : cutoff_pitch);
  const int64_t f = CurveAt(kFilterCutoffTable, static_cast<uint32_t>(cutoff_pitch) << 17);
  const int64_t damp = kFilterDampTable[0];
  for (int j = 0; j < n; ++j) {
    if (sync[j]) {
      for (uint32_t& phase : s.phase) phase = 0;
    }
    phase_ += increment[0];
    int32_t x = static_cast<int32_t>(phase_ >> 19) - 28672;
    for (int v = 0; v < 6; ++v) {
      s.phase[v] += increment[v + 1];
      x += static_cast<int32_t>(s.phase[v] >> 19);
    }
    out[j] = static_cast<int16_t>(dsp::ClampSample(s.filter.Step(Shape(kSoftClipShaper, x), f, damp)));
  }
}

void ShapeOscillator::RenderComb(const uint8_t*, int16_t* out, int n) {
  constexpr uint32_t kMask = kDelayWords - 1;
  int32_t& q = state_.comb.filtered_pitch;
  q = (15 * q + pitch_ + ((parameter_[0] - 16384) >> 1)) >> 4;
  uint32_t delay = PeriodFromPitch(q);
  if (delay > static_cast<uint32_t>(kDelayWords) << 16) delay = static_cast<uint32_t>(kDelayWords) << 16;
  // Feedback from -1 through 0 at the middle of COLOR to +1.
  const int32_t feedback = ShaperAt(kSoftClipShaper, static_cast<uint32_t>(parameter_[1]) << 1);
  const uint32_t whole = delay >> 16;
  const int32_t fraction = static_cast<int32_t>((delay >> 1) & 0x7FFF);
  // Fed back in phase, the loop resonates at 0 Hz as at its pitch's
  // harmonics: near full feedback it lifts the saw's and its own rounding's
  // few units of offset to a sixth of full scale, which shifts as the note
  // changes. The output's middle is found in two running means: the line's
  // over whole cycles of the note, which hold none of the note's harmonics,
  // then those over whole trips round the loop, which hold none of the
  // loop's own resonances but the one at 0 Hz. Over both, the output's mean
  // is the line's times (2 - feedback). The line is the first mean's
  // memory, so the two share its write index.
  RunningMean& note = state_.running_mean;
  RunningMean& loop = state_.comb.loop;
  const int32_t note_length = WindowSpanning(delay_, 256);
  note.Fit(delay_line_, note_length);
  loop.Fit(state_.comb.line_mean, WindowSpanning(delay, 256));
  const int64_t scale = (int64_t{65536 - feedback} << 16) / note_length;
  for (int j = 0; j < n; ++j) {
    const uint32_t w = note.write;
    const int32_t x = out[j];
    const int32_t a = delay_line_[(w - whole) & kMask];
    const int32_t b = delay_line_[(w - whole - 1) & kMask];
    const int32_t d = a + ((b - a) * fraction >> 15);
    note.Push(delay_line_, dsp::ClampSample((x >> 1) + (feedback * d >> 15)));
    loop.Push(state_.comb.line_mean, dsp::ClampSample(note.sum * scale >> 31));
    out[j] = static_cast<int16_t>(dsp::ClampSample((x + 2 * d) >> 1));
  }
  centre_ = feedback > 0 ? loop.sum / loop.length : 0;
}

void ShapeOscillator::RenderToy(const uint8_t* sync, int16_t* out, int n) {
  // Four taps per sample of a held 8-bit value, rounded off by a small FIR.
  static constexpr int32_t kTapWeights[4] = {10530, 14751, 16384, 14751};
  phase_increment_ >>= 2;
  ShapeState::Toy& s = state_.toy;
  const uint32_t hold = 512 - (parameter_[0] >> 6);
  const uint32_t x = static_cast<uint32_t>(parameter_[1]) >> 8;
  for (int j = 0; j < n; ++j) {
    if (sync[j]) phase_ = 0;
    int32_t sum = 0;
    for (int32_t weight : kTapWeights) {
      phase_ += phase_increment_;
      if (s.counter < hold) {
        ++s.counter;
      } else {
        s.held = static_cast<uint8_t>((((phase_ >> 24) ^ (x << 1)) & ~x) + (x >> 1));
        s.counter = 1;
      }
      sum += weight * s.held;
    }
    out[j] = static_cast<int16_t>((sum >> 8) - 28208);
  }
}

void ShapeOscillator::RenderZeroFilter(const uint8_t* sync, int16_t* out, int n) {
  // A carrier saw or triangle whose zero crossings trigger a resonating
  // modulator, filter-like; the four types differ in where the modulator
  // restarts and in how its half-cycles are integrated.
  const int type = shape_ - kDigitalZeroLowPass;
  static constexpr uint32_t kModulatorRestart[4] = {0, 1u << 31, 1u << 30, 1u << 31};
  static constexpr uint32_t kSquareRestart[4] = {1u << 30, 1u << 31, 1u << 30, 1u << 31};
  ShapeState::ZeroFilter& s = state_.zero;
  int32_t target_pitch = pitch_ + (parameter_[0] >> 1) - 1024;
  const uint32_t target = IncrementFromPitch(target_pitch < 16383 ? target_pitch : 16383);
  const uint32_t step = IncrementStep(s.modulator_increment, target, n);
  const int32_t color = parameter_[1];
  const int64_t blend = color < 16384 ? 4 * (color & 0x3FFF) : 4 * (~color & 0x3FFF);
  const bool falling_saw = color < 16384;
  for (int j = 0; j < n; ++j) {
    phase_ += phase_increment_;
    s.modulator_increment += step;
    const uint32_t m_inc = s.modulator_increment;
    if (sync[j]) {
      s.polarity = true;
      phase_ = 0;
      s.integrator = 0;
      s.square_phase = 0;
      s.modulator_phase = m_inc ? kModulatorRestart[type] : 0;
    } else if (phase_ < phase_increment_) {
      s.modulator_phase = kModulatorRestart[type];
    } else {
      s.modulator_phase += m_inc;
    }
    if (2 * phase_ < 2 * phase_increment_) {
      s.square_phase = kSquareRestart[type];
      s.polarity = !s.polarity;
    } else {
      s.square_phase += m_inc;
    }
    int64_t square = (65535 - ((phase_ >> 15) & 0xFFFF)) * static_cast<int64_t>(SineAt(s.square_phase)) >> 16;
    if (s.polarity) square = -square;
    s.integrator = dsp::ClampSample(s.integrator + (square * ((m_inc >> 14) & 0xFFFF) >> 16));
    const int64_t envelope = falling_saw ? (~phase_ >> 16) & 0xFFFF
                                         : ((phase_ >> 15) ^ (phase_ < (1u << 31) ? 0u : 0xFFFFu)) & 0xFFFF;
    const int64_t m = SineAt(s.modulator_phase);
    int64_t a = 0;
    int64_t b = square;
    if (type >= 2) {
      a = envelope * m >> 16;
    } else {
      a = static_cast<int16_t>(static_cast<uint16_t>((envelope * (m + 32768)) >> 16) - 32768);
      b = type == 0 ? s.integrator : (square + s.integrator) >> 1;
    }
    out[j] = static_cast<int16_t>((a * (65535 - blend) + b * blend) >> 16);
  }
}

}  // namespace tesmar
