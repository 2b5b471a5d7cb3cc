/*
 * Renders one block of a classic waveform from a 32-bit phase, with hard sync in and, for the saws
 * and the square, sync out. Render sets the phase increment and calls the renderer that
 * kClassicWaveTable holds for the waveform. The edged waves correct each jump with band-limited
 * steps over two samples, so their output runs one sample late through next_sample_. The others
 * read a wave directly from the phase, twice per sample for the triangle and the folds. Phase and
 * edge state persist between blocks, so successive calls join up.
 */
#include "tesmar/classic_oscillator.h"

#include "dsp/fixed_point.h"
#include "tesmar/helpers.h"
#include "tesmar/lookup.h"
#include "tesmar/pitch.h"

namespace tesmar {
namespace {

// Band-limited step residuals for a step that happened a fraction t (16-bit)
// of a sample ago: the part in this sample and the part in the next.
int32_t ThisStep(uint32_t t) { return static_cast<int32_t>((t * t) >> 18); }
// Shares a full step of 32767 with ThisStep: for t = 32768, half a sample ago, this sample gains
// 4096 and the next loses 4095. A t above 65535 would overflow the square.
int32_t NextStep(uint32_t t) {
  const uint32_t u = 65535 - t;
  return -static_cast<int32_t>((u * u) >> 18);
}

// The sync byte for a partner: where in this sample the cycle began.
uint8_t SyncByte(uint32_t phase, uint32_t increment) {
  // Cuts the sample into about 128 parts and adds 1, since 0 means no sync. A wrap half a sample
  // ago typically gives 65, which SyncReset turns back into (65 - 1) << 9 = 32768.
  const uint32_t per_step = increment >> 7;
  return static_cast<uint8_t>(per_step ? phase / per_step + 1 : 1);
}

// The current and the next output sample while steps are added to them.
struct Edges {
  int32_t now;
  int32_t next;
  void Add(int32_t height, uint32_t t) {
    now += height * ThisStep(t) >> 15;
    next += height * NextStep(t) >> 15;
  }
  void Rise(uint32_t t) {
    now += ThisStep(t);
    next += NextStep(t);
  }
  void Fall(uint32_t t) {
    now -= ThisStep(t);
    next -= NextStep(t);
  }
  void HalfFall(uint32_t t) {
    now -= ThisStep(t) >> 1;
    next -= NextStep(t) >> 1;
  }
};

// A sync byte's reset: its time within the sample and where the phase was.
struct Reset {
  bool active;
  uint32_t time;
  uint32_t phase;
};
Reset SyncReset(uint8_t sync, uint32_t phase, uint32_t increment) {
  if (!sync) return {false, 0, 0};
  const uint32_t time = static_cast<uint32_t>(sync - 1) << 9;
  // Runs the phase forward to the moment of the reset, 65535 - time into this sample, so that the
  // height of the jump can be read from it.
  return {true, time, phase + (65535 - time) * (increment >> 16)};
}

// The waves with an edge where it wraps and maybe one where the phase passes
// the width: Value is the naive wave, the others add its band-limited steps.
struct SawWave {
  static constexpr bool kWidthEdge = false;
  int32_t Value(uint32_t phase) const { return static_cast<int32_t>(phase >> 17); }
  void AtWrap(Edges& e, uint32_t t) const { e.Fall(t); }
  void AtReset(Edges& e, const Reset& r) const { e.Add(Value(0) - Value(r.phase), r.time); }
};
struct SquareWave {
  static constexpr bool kWidthEdge = true;
  uint32_t width;
  int32_t Value(uint32_t phase) const { return phase < width ? 0 : 32767; }
  void AtWidth(Edges& e, uint32_t t) const { e.Rise(t); }
  void AtWrap(Edges& e, uint32_t t) const { e.Fall(t); }
  void AtReset(Edges& e, const Reset& r) const {
    if (r.phase >= width) e.Fall(r.time);
  }
};
// Two saws, the second starting at the width.
struct VariableSawWave {
  static constexpr bool kWidthEdge = true;
  uint32_t width;
  // Unsigned wrap-around gives the second saw a phase of its own. Each saw spans half the range,
  // so either one's drop is a half step.
  int32_t Value(uint32_t phase) const { return static_cast<int32_t>((phase >> 18) + ((phase - width) >> 18)); }
  void AtWidth(Edges& e, uint32_t t) const { e.HalfFall(t); }
  void AtWrap(Edges& e, uint32_t t) const { e.HalfFall(t); }
  void AtReset(Edges& e, const Reset& r) const { e.Add(Value(0) - Value(r.phase), r.time); }
};

int16_t Output(int32_t x) { return dsp::Saturate16(x * 2); }

int16_t TriangleAt(uint32_t phase) {
  const uint32_t u = phase >> 16;
  // The XOR mirrors the second half of the cycle. Phase 0 gives -32768, a quarter cycle 0 and half
  // a cycle 32767.
  const uint32_t v = ((u << 1) ^ (u >= 32768 ? 0xFFFFu : 0u)) + 32768;
  return static_cast<int16_t>(v & 0xFFFF);
}

}  // namespace

// Render indexes this by the integer value of waveform_, so the order here has to follow that
// enum.
const ClassicOscillator::Renderer ClassicOscillator::kClassicWaveTable[] = {
    &ClassicOscillator::RenderSaw,      &ClassicOscillator::RenderVariableSaw,
    &ClassicOscillator::RenderCsaw,     &ClassicOscillator::RenderSquare,
    &ClassicOscillator::RenderTriangle, &ClassicOscillator::RenderSine,
    &ClassicOscillator::RenderTriangleFold, &ClassicOscillator::RenderSineFold,
    &ClassicOscillator::RenderBuzz,
};

void ClassicOscillator::Init() { *this = ClassicOscillator(); }

void ClassicOscillator::Render(const uint8_t* sync_in, int16_t* out, uint8_t* sync_out, int n) {
  if (waveform_ != previous_waveform_) {
    // A new waveform starts from rest, at middle C for its first block.
    phase_ = 0;
    high_ = false;
    parameter_ = previous_parameter_ = aux_parameter_ = 0;
    discontinuity_depth_ = -16383;
    pitch_ = 7680;
    next_sample_ = 0;
    previous_waveform_ = waveform_;
  }
  phase_increment_ = IncrementFromPitch(pitch_);
  // RenderBuzz turns pitch_ into a bank index, and the lower limit keeps that index from going
  // negative.
  pitch_ = static_cast<int16_t>(pitch_ < 0 ? 0 : (pitch_ > 16384 ? 16384 : pitch_));
  const Renderer render = kClassicWaveTable[static_cast<int>(waveform_)];
  (this->*render)(sync_in, out, sync_out, n);
}

dsp::Ramp<uint32_t> ClassicOscillator::IncrementRamp(int n) const {
  return {previous_phase_increment_, IncrementStep(previous_phase_increment_, phase_increment_, n)};
}

// The saws' and Square's loop: an edge where the phase passes the width (for
// the waves that have one) and one where it wraps, band-limited, and a hard
// sync's jump back to 0.
template <class Wave>
void ClassicOscillator::RenderEdges(const Wave& wave, const uint8_t* sync_in, int16_t* out, uint8_t* sync_out,
                                    int n) {
  dsp::Ramp<uint32_t> ramp = IncrementRamp(n);
  uint32_t phase = phase_;
  int32_t next = next_sample_;
  bool high = high_;
  for (int j = 0; j < n; ++j) {
    const uint32_t increment = ramp.Next();
    Edges e{next, 0};
    const Reset reset = SyncReset(sync_in[j], phase, increment);
    bool own_edges = !reset.active;
    if (reset.active) {
      wave.AtReset(e, reset);
      // After a sync the wave's own edges count only if they came before the reset: either the
      // phase wrapped on the way there, or it passed the width.
      own_edges = reset.phase < phase;
      if constexpr (Wave::kWidthEdge) own_edges = own_edges || (!high && reset.phase >= wave.width);
    }
    phase += increment;
    const bool wrapped = phase < increment;
    if (sync_out) sync_out[j] = wrapped ? SyncByte(phase, increment) : 0;
    if (own_edges) {
      if constexpr (Wave::kWidthEdge) {
        // At high pitch one sample can hold a width edge and a wrap in either order, hence the
        // width test both before and after the wrap. Without the high flag, every sample past the
        // width would add another step.
        if (!high && phase >= wave.width) {
          wave.AtWidth(e, FractionSince(phase - wave.width, increment));
          high = true;
        }
        if (high && wrapped) {
          wave.AtWrap(e, FractionSince(phase, increment));
          high = false;
        }
        if (!high && phase >= wave.width) {
          wave.AtWidth(e, FractionSince(phase - wave.width, increment));
          high = true;
        }
      } else if (wrapped) {
        wave.AtWrap(e, FractionSince(phase, increment));
      }
    }
    if (reset.active) {
      // Restarts from the moment of the reset, not from the sample boundary, by counting only the
      // part of the sample that has passed since.
      phase = reset.time * (increment >> 16);
      high = false;
    }
    // The plain value goes into the next output sample, where an edge found on the next pass can
    // still correct it.
    e.next += wave.Value(phase);
    out[j] = Output(e.now - 16384);
    next = e.next;
  }
  phase_ = phase;
  next_sample_ = next;
  high_ = high;
  previous_phase_increment_ = ramp.value();
}

void ClassicOscillator::RenderSaw(const uint8_t* sync_in, int16_t* out, uint8_t* sync_out, int n) {
  RenderEdges(SawWave{}, sync_in, out, sync_out, n);
}

void ClassicOscillator::RenderSquare(const uint8_t* sync_in, int16_t* out, uint8_t* sync_out, int n) {
  // The width is the low part of the cycle: a parameter of 0 gives half, 16384 a quarter, and the
  // limit of 32000 leaves 768 / 65536, about 1.2%.
  if (parameter_ > 32000) parameter_ = 32000;
  RenderEdges(SquareWave{static_cast<uint32_t>(32768 - parameter_) << 16}, sync_in, out, sync_out, n);
}

void ClassicOscillator::RenderVariableSaw(const uint8_t* sync_in, int16_t* out, uint8_t* sync_out,
                                          int n) {
  // Keeps the second saw at least 1/64 of a cycle behind the first; 32767 puts it almost half a
  // cycle away.
  if (parameter_ < 1024) parameter_ = 1024;
  RenderEdges(VariableSawWave{static_cast<uint32_t>(parameter_) << 16}, sync_in, out, sync_out, n);
}

// A half-height saw whose first part, up to the width, is replaced by a flat notch. The loop
// follows RenderEdges step by step but keeps its own copy, because here the width depends on each
// sample's increment and the notch level is extra state.
void ClassicOscillator::RenderCsaw(const uint8_t* sync_in, int16_t* out, uint8_t* sync_out, int n) {
  const int32_t notch_depth = -2048 + (aux_parameter_ >> 2);
  const uint32_t notch_width = static_cast<uint32_t>(parameter_ < 0 ? 0 : parameter_) * 49152u;
  dsp::Ramp<uint32_t> ramp = IncrementRamp(n);
  uint32_t phase = phase_;
  int32_t next = next_sample_;
  bool high = high_;
  int32_t depth = discontinuity_depth_;
  for (int j = 0; j < n; ++j) {
    const uint32_t increment = ramp.Next();
    // At least eight samples wide, however high the pitch; the largest parameter gives about 0.375
    // of a cycle.
    const uint32_t width = notch_width > 8 * increment ? notch_width : 8 * increment;
    Edges e{next, 0};
    const Reset reset = SyncReset(sync_in[j], phase, increment);
    bool own_edges = !reset.active;
    if (reset.active) {
      if (reset.phase >= width) {
        depth = notch_depth;
        e.Add(depth - static_cast<int32_t>(reset.phase >> 18), reset.time);
      }
      own_edges = reset.phase < phase || (!high && reset.phase >= width);
    }
    phase += increment;
    const bool wrapped = phase < increment;
    if (sync_out) sync_out[j] = wrapped ? SyncByte(phase, increment) : 0;
    if (own_edges) {
      if (!high && phase >= width) {
        e.Add(static_cast<int32_t>(phase >> 18) - depth, FractionSince(phase - width, increment));
        high = true;
      }
      if (high && wrapped) {
        // The level is taken over only here and on a reset past the width, so a changed
        // aux_parameter_ can't move the notch while it plays, which would be a jump without a
        // band-limited step.
        depth = notch_depth;
        e.Add(depth - 16383, FractionSince(phase, increment));
        high = false;
      }
      if (!high && phase >= width) {
        e.Add(static_cast<int32_t>(phase >> 18) - depth, FractionSince(phase - width, increment));
        high = true;
      }
    }
    if (reset.active) {
      phase = reset.time * (increment >> 16);
      high = false;
    }
    e.next += phase < width ? depth : static_cast<int32_t>(phase >> 18);
    out[j] = Output(e.now - 8192);
    next = e.next;
  }
  phase_ = phase;
  next_sample_ = next;
  high_ = high;
  discontinuity_depth_ = static_cast<int16_t>(depth);
  previous_phase_increment_ = ramp.value();
}

void ClassicOscillator::RenderTriangle(const uint8_t* sync_in, int16_t* out, uint8_t*, int n) {
  dsp::Ramp<uint32_t> ramp = IncrementRamp(n);
  uint32_t phase = phase_;
  for (int j = 0; j < n; ++j) {
    // Two half steps per sample are averaged to soften aliasing, and halving each value before the
    // sum keeps it within 16 bits.
    const uint32_t half = ramp.Next() >> 1;
    if (sync_in[j]) phase = 0;
    phase += half;
    const int16_t first = TriangleAt(phase);
    phase += half;
    const int16_t second = TriangleAt(phase);
    out[j] = static_cast<int16_t>((first >> 1) + (second >> 1));
  }
  phase_ = phase;
  previous_phase_increment_ = ramp.value();
}

void ClassicOscillator::RenderSine(const uint8_t* sync_in, int16_t* out, uint8_t*, int n) {
  dsp::Ramp<uint32_t> ramp = IncrementRamp(n);
  uint32_t phase = phase_;
  for (int j = 0; j < n; ++j) {
    phase += ramp.Next();
    // The reset follows the increment, so a synced sample plays phase 0 itself. Any nonzero byte
    // does this, whatever time it carries.
    if (sync_in[j]) phase = 0;
    out[j] = SineAt(phase);
  }
  phase_ = phase;
  previous_phase_increment_ = ramp.value();
}

template <bool kSine>
void ClassicOscillator::RenderFold(const uint8_t* sync_in, int16_t* out, int n) {
  const Wave& shaper = kSine ? kSineFoldShaper : kTriangleFoldShaper;
  dsp::Ramp<uint32_t> ramp = IncrementRamp(n);
  uint32_t phase = phase_;
  for (int j = 0; j < n; ++j) {
    const int32_t p = RampAt(previous_parameter_, parameter_, j, n);
    // Drive into the shaper: p = 0 scales the wave by 2048 / 32768, a sixteenth, and p = 32767 by
    // 32767 / 32768, nearly full level.
    const int32_t gain = 2048 + (p * 30720 >> 15);
    const uint32_t half = ramp.Next() >> 1;
    if (sync_in[j]) phase = 0;
    int32_t sum = 0;
    for (int k = 0; k < 2; ++k) {
      phase += half;
      const int32_t v = kSine ? SineAt(phase) : TriangleAt(phase);
      sum += Shape(shaper, v * gain >> 15) >> 1;
    }
    out[j] = static_cast<int16_t>(sum);
  }
  phase_ = phase;
  previous_parameter_ = parameter_;
  previous_phase_increment_ = ramp.value();
}

void ClassicOscillator::RenderTriangleFold(const uint8_t* sync_in, int16_t* out, uint8_t*, int n) {
  RenderFold<false>(sync_in, out, n);
}

void ClassicOscillator::RenderSineFold(const uint8_t* sync_in, int16_t* out, uint8_t*, int n) {
  RenderFold<true>(sync_in, out, n);
}

void ClassicOscillator::RenderBuzz(const uint8_t* sync_in, int16_t* out, uint8_t*, int n) {
  // Fewer harmonics the higher the pitch, or the lower the parameter.
  const int32_t s = pitch_ + ((32767 - parameter_) >> 1);
  // Zones lie 1024 units of s apart, and the remainder fades towards the next one: s = 7680 splits
  // into 7 and 512, which makes a fade of 32768, half way. In the last zone both waves are the
  // same, so the fade has no effect.
  const int zone = s >> 10 < kBuzzZones - 1 ? s >> 10 : kBuzzZones - 1;
  const Wave& a = kBuzzWaveBank[zone];
  const Wave& b = kBuzzWaveBank[zone + 1 < kBuzzZones ? zone + 1 : kBuzzZones - 1];
  const uint32_t fade = static_cast<uint32_t>(s & 1023) << 6;
  uint32_t phase = phase_;
  for (int j = 0; j < n; ++j) {
    phase += phase_increment_;
    if (sync_in[j]) phase = 0;
    out[j] = static_cast<int16_t>(Crossfade(WaveAt(a, phase), WaveAt(b, phase), fade));
  }
  phase_ = phase;
}

}  // namespace tesmar
