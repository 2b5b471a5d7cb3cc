/*
 * Lays out and draws the effects page: three panels, each with a live picture, knobs and a return
 * level. LayoutFx appends the controls and DrawFx walks that list, so a control's place is set
 * once, while its kind and the numbers a and b choose the value, descriptor and colour. The
 * pictures combine settings with motion_time and the rack's meters and frozen state. Painting goes
 * from back to front: panels, headings and pictures, controls, then the focus mark.
 */
#include <algorithm>
#include <cmath>

#include "core/audio_engine.h"
#include "core/engine.h"
#include "core/fx_params.h"
#include "core/fx_rack.h"
#include "core/relaxed.h"
#include "ui/app.h"
#include "ui/fx_pictures.h"
#include "ui/module_glyphs.h"
#include "ui/pages.h"
#include "ui/send_colours.h"
#include "ui/value_text.h"
#include "ui/widgets.h"

namespace talv {

namespace {

constexpr FontFace kMedium = FontFace::Medium;
constexpr FontFace kSemiBold = FontFace::SemiBold;
constexpr FontFace kMono = FontFace::Mono;

// Positions in the granular value array; kMode also indexes its descriptor table, so the two must
// keep the same order.
enum : int { kPosition = 0, kSize = 1, kDensity = 3, kMode = 9 };
enum : int { kEchoTime = 0, kEchoFeedback = 1 };
enum : int { kReverbTime = 0 };

// EchoTaps keeps taps at least 6 units apart between 326 and 454, which makes 22 at most, so this
// bound does not cut the picture short.
constexpr int kMaxEchoTaps = 32;
constexpr int kReverbPoints = 40;

// Effect 0 is granular, 1 the tape echo and anything else the reverb. EffectValues and
// EffectParamCount must split the cases the same way, since DrawFx combines all three for one
// control.
const ParamDescriptor* EffectTable(int effect) {
  switch (effect) {
    case 0: return GranularParamTable();
    case 1: return TapeEchoParamTable();
    default: return ReverbParamTable();
  }
}

// The pointer leads into the fx passed in, so it must not outlive that object.
float* EffectValues(FxSettings& fx, int effect) {
  switch (effect) {
    case 0: return fx.granular;
    case 1: return fx.echo;
    default: return fx.reverb;
  }
}

int EffectParamCount(int effect) {
  switch (effect) {
    case 0: return kGranularParamCount;
    case 1: return kEchoParamCount;
    default: return kReverbParamCount;
  }
}

void DrawPictureBox(Canvas& canvas, float x, float w) {
  canvas.FillRoundRect(kColourBackground, x, 76.0f, w, 78.0f, 4.0f);
}

}  // namespace

void App::LayoutFx() {
  // Four columns 73 units apart and rows 64 apart: i = 5 lands in column 1, row 1, at x 87, y 226.
  // For FxParam, a is the effect and b the parameter.
  for (int i = 0; i < kGranularParamCount; ++i)
    controls.push_back({14.0f + 73.0f * (i % 4), 162.0f + 64.0f * (i / 4), 68.0f, 60.0f,
                        ControlKind::FxParam, 0, i});
  // For MixerCell the meaning shifts: a is 8 and b is the return. DrawFx skips a cell with another
  // a.
  controls.push_back({14.0f, 360.0f, 284.0f, 40.0f, ControlKind::MixerCell, 8, 0});
  for (int j = 0; j < kEchoParamCount; ++j)
    controls.push_back({318.0f + 74.0f * (j % 2), 162.0f + 64.0f * (j / 2), 68.0f, 60.0f,
                        ControlKind::FxParam, 1, j});
  controls.push_back({318.0f, 360.0f, 146.0f, 40.0f, ControlKind::MixerCell, 8, 1});
  for (int k = 0; k < kReverbParamCount; ++k)
    controls.push_back({480.0f + 74.0f * (k % 2), 162.0f + 64.0f * (k / 2), 68.0f, 60.0f,
                        ControlKind::FxParam, 2, k});
  controls.push_back({480.0f, 360.0f, 146.0f, 40.0f, ControlKind::MixerCell, 8, 2});
}

void App::DrawFx(Canvas& canvas) {
  // The pictures use the values as the rack hears them (finite, 0..1); the
  // knobs and texts show what is stored.
  const FxSettings fx = SanitizeFxSettings(project->fx);
  const FxRack& rack = engine->fx_rack;

  DrawPanel(canvas, kSendColours[0], false, 8.0f, 32.0f, 300.0f, 420.0f);
  DrawPanel(canvas, kSendColours[1], false, 312.0f, 32.0f, 156.0f, 420.0f);
  DrawPanel(canvas, kSendColours[2], false, 474.0f, 32.0f, 158.0f, 420.0f);

  DrawModuleGlyph(canvas, kGlyphFxRack, kSendColours[0], 30.0f, 52.0f, 26.0f, motion_time);
  canvas.DrawText(kSemiBold, "MESVIK", kColourText, kAlignLeft, 18.0f, 50.0f, 38.0f);
  canvas.DrawText(kSemiBold, "DELAY", kColourText, kAlignLeft, 18.0f, 322.0f, 38.0f);
  canvas.DrawText(kSemiBold, "REVERB", kColourText, kAlignLeft, 18.0f, 484.0f, 38.0f);
  const ParamDescriptor& mode = GranularParamTable()[kMode];
  canvas.DrawText(kMono, std::string("SEND A  ") + ChoiceLabel(mode, fx.granular[kMode]),
                  kSendColours[0], kAlignRight, 9.0f, 300.0f, 44.0f);
  canvas.DrawText(kMono, "SEND B  TAPE ECHO", kSendColours[1], kAlignLeft, 9.0f, 322.0f, 60.0f);
  canvas.DrawText(kMono, "SEND C  GRIESINGER", kSendColours[2], kAlignLeft, 9.0f, 484.0f, 60.0f);

  // Grains: a hash that moves faster the denser they are.
  DrawPictureBox(canvas, 16.0f, 284.0f);
  const float density = fx.granular[kDensity];
  // Density sets both the number of lines and how often they jump: at 0.5 there are 26, placed
  // anew 7 times a second.
  const int grains = GrainCount(density);
  const uint32_t seed = GrainSeed(density, motion_time);
  // From 0.25 in silence to 0.85 once the meter reads 0.5.
  const float grain_alpha = 0.25f + 0.6f * std::fmin(2.0f * rack.MeterA(), 1.0f);
  const bool frozen = rack.Frozen();
  // The FROZEN label keeps a clear box: no grain runs through its letters.
  const float label_left = frozen ? 289.0f - canvas.TextWidth(kSemiBold, "FROZEN", 11.0f) : 300.0f;
  for (int k = 0; k < grains; ++k) {
    const GrainLine g = GrainAt(k, seed, fx.granular[kPosition], fx.granular[kSize]);
    // The label ends at 292 and grains start left of 284, so testing the right end alone finds
    // each line that would reach it. label_left is 3 units left of the text, and the test adds one
    // more. The y range spans the label's height.
    if (frozen && g.y > 77.0f && g.y < 96.0f && g.x1 > label_left - 1.0f) continue;
    canvas.Line(kSendColours[0], g.x0, g.y, g.x1, g.y, 2.0f, grain_alpha);
  }
  if (frozen) canvas.DrawText(kSemiBold, "FROZEN", kColourWhite, kAlignRight, 11.0f, 292.0f, 80.0f);

  // Echo taps, each fainter by the feedback.
  DrawPictureBox(canvas, 320.0f, 140.0f);
  EchoTap taps[kMaxEchoTaps];
  const int tap_count = EchoTaps(fx.echo[kEchoTime], fx.echo[kEchoFeedback], taps, kMaxEchoTaps);
  // Full brightness is reached at a meter reading of one third.
  const float tap_alpha = 0.4f + 0.6f * std::fmin(3.0f * rack.MeterB(), 1.0f);
  for (int i = 0; i < tap_count; ++i)
    canvas.Line(kSendColours[1], taps[i].x, 146.0f, taps[i].x, 146.0f - 60.0f * taps[i].height,
                2.0f, tap_alpha);
  // Uses the stored time, as the knob's text does, while the taps above follow the sanitised one.
  canvas.DrawText(kSemiBold,
                  FormatParamValue(TapeEchoParamTable()[kEchoTime], Load(project->fx.echo[kEchoTime])),
                  kColourWhite, kAlignRight, 11.0f, 454.0f, 80.0f);

  // Reverb decay.
  DrawPictureBox(canvas, 482.0f, 142.0f);
  float curve[kReverbPoints * 2];
  for (int i = 0; i < kReverbPoints; ++i) {
    // 40 points at 3.4 units run from 488 to 620.6, inside the box that ends at 624. The first
    // point has height 1 and so y 84; later ones sink towards 146.
    curve[2 * i] = 488.0f + 3.4f * i;
    curve[2 * i + 1] = 146.0f - 62.0f * ReverbCurve(fx.reverb[kReverbTime], i);
  }
  canvas.Polyline(curve, kReverbPoints, kSendColours[2], 1.8f);

  for (const Control& c : controls) {
    // The effect is in a for a knob but the return is in b for a mixer cell. The clamp keeps the
    // colour index valid for other controls too.
    const Colour colour = kSendColours[std::clamp(c.kind == ControlKind::FxParam ? c.a : c.b, 0, 2)];
    if (c.kind == ControlKind::FxParam) {
      // Must come before the next line, which indexes the descriptor table with b.
      if (c.b < 0 || c.b >= EffectParamCount(c.a)) continue;
      const ParamDescriptor& d = EffectTable(c.a)[c.b];
      const float value = Load(EffectValues(project->fx, c.a)[c.b]);
      // Half the 68-unit width given in LayoutFx; knob, name and value share this centre.
      const float cx = c.x + 34.0f;
      DrawKnob(canvas, d, colour, false, cx, c.y + 20.0f, 14.0f, value, value);
      canvas.DrawText(kMono, d.short_name, kColourDim, kAlignCentre, 8.0f, cx, c.y + 38.0f);
      canvas.DrawText(kMedium, FormatParamValue(d, value), kColourText, kAlignCentre, 9.0f, cx,
                      c.y + 47.0f);
    } else if (c.kind == ControlKind::MixerCell && c.a == 8 && c.b >= 0 && c.b < kReturnCount) {
      const float level = Load(project->fx.returns[c.b]);
      // Leaves 8 units free on both sides: a 284-unit cell has a 268-unit track.
      const float bar = c.w - 16.0f;
      canvas.FillRoundRect(kColourChip, c.x, c.y, c.w, c.h, 4.0f);
      canvas.DrawText(kMono, "RETURN", kColourDim, kAlignLeft, 8.5f, c.x + 8.0f, c.y + 6.0f);
      canvas.FillRoundRect(kColourBackground, c.x + 8.0f, c.y + 22.0f, bar, 8.0f, 3.0f);
      // The fill takes the sanitised level, which keeps it within the track, while the percentage
      // shows the stored one.
      canvas.FillRoundRect(colour, c.x + 8.0f, c.y + 22.0f, bar * fx.returns[c.b], 8.0f, 3.0f);
      canvas.DrawText(kSemiBold, PercentText(level), kColourText, kAlignRight, 10.0f,
                      c.x + c.w - 8.0f, c.y + 4.0f);
    }
  }

  canvas.DrawText(kMono, "MIXER SENDS A/B/C FEED THESE PROCESSORS", kColourKnobTrack, kAlignLeft,
                  8.5f, 16.0f, 412.0f);
  canvas.DrawText(kMono, "MESVIK + REVERB RUN AT 32 KHZ IN THE FX RACK", kColourKnobTrack,
                  kAlignLeft, 8.5f, 16.0f, 424.0f);

  // Drawn last so that no control covers it; without a focused control the pointer is null and
  // nothing is drawn.
  if (const Control* f = FocusedControl()) DrawFocus(canvas, *f, kColourWhite);
}

}  // namespace talv
