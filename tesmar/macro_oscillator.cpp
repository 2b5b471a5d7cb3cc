/*
 * Renders one block of the selected shape by dispatching through a table of member functions. The
 * analog-style shapes set up one to three classic oscillators on each block, render the first into
 * the output and any partner into a scratch buffer, and blend the two sample by sample. The
 * digital shapes hand their parameters to one shared shape oscillator instead. The classic
 * oscillators are shared between shapes, so each renderer sets waveform, parameter and pitch
 * before it renders. The low-pass state and the previous color carry over between blocks.
 */
#include "tesmar/macro_oscillator.h"

#include <cstring>
#include <iterator>

#include "dsp/clamp.h"
#include "tesmar/helpers.h"
#include "tesmar/lookup.h"

namespace tesmar {
namespace {

// Detune of a TRI SAW x3 .. SIN x3 partner: plateaus on the musical
// intervals over the first half of each step, glides over the second.
int32_t Interval(int32_t v) {
  // An even v >> 8 gives both reads the same entry, an odd one reaches for the next. For v = 300
  // the entries are 0 and 1, blended 44/256 of the way. The largest v, 32767, reads entry 64, so
  // the table needs at least 65.
  const int32_t a = kIntervalTable[v >> 9];
  const int32_t b = kIntervalTable[((v >> 8) + 1) >> 1];
  return a + ((b - a) * (v & 255) >> 8);
}

// Subtracting this from a macro shape gives the shape oscillator's own number, so both enums must
// list the digital shapes in the same order.
constexpr int kFirstDigitalShape = kShapeRing;

}  // namespace

// Indexed by the shape's value, so the order must follow the shape enum. The assertion in Render
// catches a wrong count but not two swapped entries.
const MacroOscillator::Renderer MacroOscillator::kMacroRenderTable[] = {
    &MacroOscillator::RenderCsaw,    &MacroOscillator::RenderMorph,
    &MacroOscillator::RenderSawSqr,  &MacroOscillator::RenderFold,
    &MacroOscillator::RenderSqrPulse, &MacroOscillator::RenderSub,
    &MacroOscillator::RenderSub,     &MacroOscillator::RenderSync,
    &MacroOscillator::RenderSync,    &MacroOscillator::RenderTriple,
    &MacroOscillator::RenderTriple,  &MacroOscillator::RenderTriple,
    &MacroOscillator::RenderTriple,  &MacroOscillator::RenderDigital,
    &MacroOscillator::RenderDigital, &MacroOscillator::RenderSawComb,
    // The rest are all digital shapes.
    &MacroOscillator::RenderDigital, &MacroOscillator::RenderDigital,
    &MacroOscillator::RenderDigital, &MacroOscillator::RenderDigital,
    &MacroOscillator::RenderDigital, &MacroOscillator::RenderDigital,
    &MacroOscillator::RenderDigital, &MacroOscillator::RenderDigital,
    &MacroOscillator::RenderDigital, &MacroOscillator::RenderDigital,
    &MacroOscillator::RenderDigital, &MacroOscillator::RenderDigital,
    &MacroOscillator::RenderDigital, &MacroOscillator::RenderDigital,
    &MacroOscillator::RenderDigital, &MacroOscillator::RenderDigital,
    &MacroOscillator::RenderDigital, &MacroOscillator::RenderDigital,
    &MacroOscillator::RenderDigital, &MacroOscillator::RenderDigital,
    &MacroOscillator::RenderDigital, &MacroOscillator::RenderDigital,
    &MacroOscillator::RenderDigital, &MacroOscillator::RenderDigital,
    &MacroOscillator::RenderDigital, &MacroOscillator::RenderDigital,
    &MacroOscillator::RenderDigital, &MacroOscillator::RenderDigital,
    &MacroOscillator::RenderDigital, &MacroOscillator::RenderDigital,
    &MacroOscillator::RenderDigital,
};

// With the previous parameters cleared, the first ramped block glides its color up from zero.
void MacroOscillator::Init() {
  parameter_[0] = parameter_[1] = 0;
  previous_parameter_[0] = previous_parameter_[1] = 0;
  pitch_ = 0;
  lp_state_ = 0;
  for (ClassicOscillator& o : oscillator_) o.Init();
  shape_oscillator_.Init();
  shape_ = kShapeCsaw;
}

void MacroOscillator::Render(const uint8_t* sync, int16_t* out, int n) {
  static_assert(std::size(kMacroRenderTable) == kMacroShapeCount);
  const int shape = shape_ < kMacroShapeCount ? shape_ : kShapeCsaw;
  const Renderer render = kMacroRenderTable[shape];
  (this->*render)(sync, out, n);
}

// The start of the ramp is read from previous_parameter_[1] on every call, so that value must stay
// put until the block's loop has ended.
int32_t MacroOscillator::ColorAt(int j, int n) const { return RampAt(previous_parameter_[1], parameter_[1], j, n); }

void MacroOscillator::RenderCsaw(const uint8_t* sync, int16_t* out, int n) {
  ClassicOscillator& o = oscillator_[0];
  o.set_waveform(ClassicWaveform::kCsaw);
  o.set_pitch(pitch_);
  o.set_parameter(parameter_[0]);
  o.set_aux_parameter(parameter_[1]);
  o.Render(sync, out, nullptr, n);
  // Color sets both the notch depth and this offset, which falls from 2047 at color 0 to 0 at full
  // color. The gain of 13/8 can leave the 16-bit range, hence the saturation.
  const int32_t shift = (32767 - parameter_[1]) >> 4;
  for (int j = 0; j < n; ++j) out[j] = dsp::Saturate16((out[j] + shift) * 13 >> 3);
}

void MacroOscillator::RenderMorph(const uint8_t* sync, int16_t* out, int n) {
  const int32_t timbre = parameter_[0];
  const int32_t color = parameter_[1];
  uint32_t balance = 0;
  // Three equal zones that meet without a jump. The balance climbs from 0 to 65532, triangle to
  // saw, then drops from 65535 to 3, saw to square. In the last zone it stays 0, leaving the
  // square alone while its parameter climbs from 0 to 32763.
  if (timbre <= 10922) {
    oscillator_[0].set_waveform(ClassicWaveform::kTriangle);
    oscillator_[1].set_waveform(ClassicWaveform::kSaw);
    oscillator_[0].set_parameter(0);
    balance = static_cast<uint32_t>(timbre * 6);
  } else if (timbre <= 21845) {
    oscillator_[0].set_waveform(ClassicWaveform::kSquare);
    oscillator_[1].set_waveform(ClassicWaveform::kSaw);
    oscillator_[0].set_parameter(0);
    balance = static_cast<uint32_t>(65535 - (timbre - 10923) * 6) & 0xFFFF;
  } else {
    oscillator_[0].set_waveform(ClassicWaveform::kSquare);
    oscillator_[1].set_waveform(ClassicWaveform::kSine);
    oscillator_[0].set_parameter(static_cast<int16_t>((timbre - 21846) * 3));
  }
  oscillator_[1].set_parameter(0);
  oscillator_[0].set_pitch(pitch_);
  oscillator_[1].set_pitch(pitch_);
  oscillator_[0].Render(sync, out, nullptr, n);
  oscillator_[1].Render(sync, temp_buffer_, nullptr, n);

  // COLOR closes a low-pass from fully open down to the note, and drives it.
  const int32_t cutoff_pitch = pitch_ - (color >> 1);
  // The clamped pitch becomes a 32-bit table phase with one entry per 128 units. At pitch 7680,
  // color 0 lands on entry 188 and full color on entry 60.
  const uint32_t cutoff =
      cutoff_pitch < -16384 ? 0 : static_cast<uint32_t>((cutoff_pitch < 16383 ? cutoff_pitch : 16383) + 16384) << 17;
  const int64_t f = CurveAt(kFilterCutoffTable, cutoff);
  int32_t fuzz = 2 * color;
  // Above 10240 the drive loses 16 per pitch unit, so even full color is dry by 14336. The floor
  // at zero matters because Mix keeps only the low 16 bits, and a negative weight would wrap to a
  // large one.
  if (pitch_ > 10240) {
    fuzz = 2 * color - 16 * (pitch_ - 10240);
    if (fuzz < 0) fuzz = 0;
  }
  int32_t state = lp_state_;
  for (int j = 0; j < n; ++j) {
    const int32_t x = Mix(out[j], temp_buffer_[j], balance);
    // The filtered signal is heard only through the overdrive shaper, weighted by fuzz; at color 0
    // the plain mix x comes out, though the filter keeps tracking it.
    state = dsp::Clamp(state + static_cast<int32_t>((x - state) * f >> 15), -32767, 32767);
    out[j] = Mix(x, Shape(kOverdriveShaper, state), static_cast<uint32_t>(fuzz));
  }
  lp_state_ = state;
}

void MacroOscillator::RenderSawSqr(const uint8_t* sync, int16_t* out, int n) {
  oscillator_[0].set_waveform(ClassicWaveform::kVariableSaw);
  oscillator_[1].set_waveform(ClassicWaveform::kSquare);
  for (int k = 0; k < 2; ++k) {
    oscillator_[k].set_parameter(parameter_[0]);
    oscillator_[k].set_pitch(pitch_);
  }
  oscillator_[0].Render(sync, out, nullptr, n);
  oscillator_[1].Render(sync, temp_buffer_, nullptr, n);
  // The square enters at 37888/65536, about 0.58 of its level, so full color is quieter than a
  // plain square.
  for (int j = 0; j < n; ++j)
    out[j] = Mix(out[j], temp_buffer_[j] * 37888 >> 16, static_cast<uint32_t>(2 * ColorAt(j, n)));
  EndColorRamp();
}

void MacroOscillator::RenderFold(const uint8_t* sync, int16_t* out, int n) {
  // The folds lighten towards high notes, where they would only alias.
  const int32_t timbre = parameter_[0];
  oscillator_[0].set_waveform(ClassicWaveform::kSineFold);
  oscillator_[1].set_waveform(ClassicWaveform::kTriangleFold);
  // The sine fold keeps its full amount up to pitch 11776 and is gone by 17238; the triangle fold
  // starts to fade at 10240 and is gone by 14922.
  oscillator_[0].set_parameter(static_cast<int16_t>(timbre * dsp::Clamp(103423 - 6 * pitch_, 0, 32767) >> 15));
  oscillator_[1].set_parameter(static_cast<int16_t>(timbre * dsp::Clamp(104447 - 7 * pitch_, 0, 32767) >> 15));
  oscillator_[0].set_pitch(pitch_);
  oscillator_[1].set_pitch(pitch_);
  oscillator_[0].Render(sync, out, nullptr, n);
  oscillator_[1].Render(sync, temp_buffer_, nullptr, n);
  for (int j = 0; j < n; ++j) out[j] = Mix(out[j], temp_buffer_[j], static_cast<uint32_t>(2 * ColorAt(j, n)));
  EndColorRamp();
}

void MacroOscillator::RenderSqrPulse(const uint8_t* sync, int16_t* out, int n) {
  for (int k = 0; k < 2; ++k) {
    oscillator_[k].set_waveform(ClassicWaveform::kBuzz);
    oscillator_[k].set_parameter(parameter_[0]);
  }
  oscillator_[0].set_pitch(pitch_);
  // The detune reaches 127/128 of a semitone. Halving both voices before the sum keeps it within
  // 16 bits.
  oscillator_[1].set_pitch(static_cast<int16_t>(pitch_ + (parameter_[1] >> 8)));
  oscillator_[0].Render(sync, out, nullptr, n);
  oscillator_[1].Render(sync, temp_buffer_, nullptr, n);
  for (int j = 0; j < n; ++j) out[j] = static_cast<int16_t>((out[j] >> 1) + (temp_buffer_[j] >> 1));
}

void MacroOscillator::RenderSub(const uint8_t* sync, int16_t* out, int n) {
  oscillator_[0].set_waveform(shape_ == kShapeSubSquare ? ClassicWaveform::kSquare : ClassicWaveform::kVariableSaw);
  oscillator_[0].set_parameter(parameter_[0]);
  oscillator_[0].set_pitch(pitch_);
  oscillator_[1].set_waveform(ClassicWaveform::kSquare);
  oscillator_[1].set_parameter(0);
  // The sub sits two octaves down below the middle of color and one octave down from there on. Its
  // level is zero at the middle, where the octave switches, and rises to about half the mix at
  // either end.
  oscillator_[1].set_pitch(static_cast<int16_t>(pitch_ - (parameter_[1] < 16384 ? 3072 : 1536)));
  oscillator_[0].Render(sync, out, nullptr, n);
  oscillator_[1].Render(sync, temp_buffer_, nullptr, n);
  for (int j = 0; j < n; ++j) {
    const int32_t c = ColorAt(j, n);
    const int32_t gain = c < 16384 ? 2 * (16383 - c) : 2 * (c - 16384);
    out[j] = Mix(out[j], temp_buffer_[j], static_cast<uint32_t>(gain));
  }
  EndColorRamp();
}

void MacroOscillator::RenderSync(const uint8_t* sync, int16_t* out, int n) {
  const ClassicWaveform w = shape_ == kShapeSyncSquare ? ClassicWaveform::kSquare : ClassicWaveform::kSaw;
  for (int k = 0; k < 2; ++k) {
    oscillator_[k].set_waveform(w);
    oscillator_[k].set_parameter(0);
  }
  oscillator_[0].set_pitch(pitch_);
  oscillator_[1].set_pitch(static_cast<int16_t>(pitch_ + (parameter_[0] >> 2)));
  // The first oscillator must render first, since it fills the sync bytes that reset the second.
  // The outer sync goes to the first one only.
  oscillator_[0].Render(sync, out, sync_buffer_, n);
  oscillator_[1].Render(sync_buffer_, temp_buffer_, nullptr, n);
  for (int j = 0; j < n; ++j) {
    const int64_t c2 = 2 * ColorAt(j, n);
    // The shift by 18 and the factor 3 amount to a gain of 3/4: two samples of 16000 give 3999,
    // then 11997.
    out[j] = static_cast<int16_t>(((out[j] * (65535 - c2) + temp_buffer_[j] * c2) >> 18) * 3);
  }
  EndColorRamp();
}

void MacroOscillator::RenderTriple(const uint8_t* sync, int16_t* out, int n) {
  static constexpr ClassicWaveform kWaveforms[] = {ClassicWaveform::kSaw, ClassicWaveform::kSquare,
                                                   ClassicWaveform::kTriangle, ClassicWaveform::kSine};
  // Relies on the four triple shapes being consecutive and in this order.
  const ClassicWaveform w = kWaveforms[shape_ - kShapeTriangleSawTriple];
  const int32_t pitches[3] = {pitch_, pitch_ + Interval(parameter_[0]), pitch_ + Interval(parameter_[1])};
  std::memset(out, 0, sizeof(int16_t) * n);
  for (int k = 0; k < 3; ++k) {
    oscillator_[k].set_waveform(w);
    oscillator_[k].set_parameter(0);
    oscillator_[k].set_pitch(static_cast<int16_t>(pitches[k]));
    oscillator_[k].Render(sync, temp_buffer_, nullptr, n);
    // Each voice is scaled by 21/64, so three at full scale reach at most 32256 in magnitude and
    // the sum needs no saturation.
    for (int j = 0; j < n; ++j) out[j] = static_cast<int16_t>(out[j] + (temp_buffer_[j] * 21 >> 6));
  }
}

void MacroOscillator::PrepareShapeOscillator(int digital_shape) {
  ShapeOscillator& s = shape_oscillator_;
  s.SetParameters(parameter_[0], parameter_[1]);
  // High notes glide by halves from block to block.
  const int32_t current = s.pitch();
  // The old pitch has to be read before it is replaced. Going from 12000 to 14000 takes the steps
  // 13000, 13500, 13750; if either pitch is below 11521 the new one applies at once.
  s.SetPitch(static_cast<int16_t>(pitch_ >= 11521 && current >= 11521 ? (pitch_ + current) >> 1 : pitch_));
  s.SetShape(digital_shape);
}

void MacroOscillator::RenderDigital(const uint8_t* sync, int16_t* out, int n) {
  PrepareShapeOscillator(shape_ - kFirstDigitalShape);
  shape_oscillator_.Render(sync, out, n);
}

void MacroOscillator::RenderSawComb(const uint8_t* sync, int16_t* out, int n) {
  oscillator_[0].set_waveform(ClassicWaveform::kSaw);
  oscillator_[0].set_parameter(0);
  oscillator_[0].set_pitch(pitch_);
  // The saw must be in the output buffer before the shape oscillator runs on that same buffer.
  oscillator_[0].Render(sync, out, nullptr, n);
  PrepareShapeOscillator(kShapeSawComb - kFirstDigitalShape);
  shape_oscillator_.Render(sync, out, n);
}

}  // namespace tesmar
