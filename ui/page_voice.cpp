/*
 * Lays out and draws the page of the selected voice. The layout lists the engine's own parameters
 * first, then the common ones numbered on from them, then the LFO fields; the drawing depends on
 * that numbering to tell large knobs from small. For each frame the references and counts go into
 * one view that is handed from helper to helper, and these load the shared parameters and live
 * state as they need them. The panel on the right follows the focused control. The scope's gain is
 * the one value the drawing itself carries over from frame to frame.
 */
#include <cmath>
#include <cstdio>
#include <string>

#include "core/audio_engine.h"
#include "core/relaxed.h"
#include "dsp/clamp.h"
#include "ui/app.h"
#include "ui/module_glyphs.h"
#include "ui/pages.h"
#include "ui/text_fit.h"
#include "ui/widgets.h"

namespace talv {

namespace {

constexpr FontFace kMedium = FontFace::Medium;
constexpr FontFace kSemiBold = FontFace::SemiBold;
constexpr FontFace kMono = FontFace::Mono;

// One set of columns serves the layout, the headings and the cells, so the three line up. The
// index into them is also the field number stored in a control's b.
constexpr float kLfoFieldX[7] = {130, 204, 270, 322, 418, 542, 586};
constexpr float kLfoFieldW[7] = {66, 58, 44, 88, 116, 36, 36};
constexpr const char* kLfoFieldNames[7] = {"SHAPE",       "RATE", "SYNC", "DEPTH",
                                           "DESTINATION", "TRIG", "PHASE"};

using dsp::Clamp;

// The clamp comes first because the result of lround is unspecified when the value does not fit a
// long.
int Round(float v) { return static_cast<int>(std::lround(Clamp(v, -1e6f, 1e6f))); }

// What the page shows of the selected voice.
struct VoiceView {
  // The view holds references and is built afresh by each DrawVoice call; it must not outlive that
  // call.
  App& app;
  Canvas& canvas;
  const AudioEngine& engine;
  int voice;
  int n;      // engine parameter count
  int count;  // with the common parameters
  Colour c;
  bool playing;
  const VoiceParams& params;
  const VoiceState& state;

  // Indices from kMaxVoiceParams up read as 0. Only the upper end is tested, so callers pass
  // indices of zero or more.
  float Stored(int p) const { return p < kMaxVoiceParams ? Load(params.params[p]) : 0.0f; }
  float Live(int p) const { return p < kMaxVoiceParams ? Load(state.live_params[p]) : 0.0f; }
  // The lock of the sounding step on p, or kNoLock; locks only count while the
  // transport plays.
  ParamLock SoundingLock(int p) const {
    if (!playing || p < 0 || p >= kMaxVoiceParams) return kNoLock;
    return Load(state.active_locks[p]);
  }
  // Null for anything outside the engine and common parameters of this voice; callers skip the
  // control or the panel then.
  const ParamDescriptor* Descriptor(int p) const {
    return p >= 0 && p < count ? engine.GetParamDescriptor(voice, p) : nullptr;
  }
};

void DrawHeader(VoiceView& v) {
  Canvas& canvas = v.canvas;
  const Engine* e = v.engine.engine(v.voice);
  v.app.DrawPanel(canvas, v.c, false, 8.0f, 32.0f, 450.0f, 300.0f);
  canvas.FillRect(v.c, 9.0f, 33.0f, 448.0f, 3.0f);

  DrawModuleGlyph(canvas, v.voice, v.c, 32.0f, 56.0f, 30.0f, v.app.motion_time);
  canvas.DrawText(kSemiBold, e->DisplayName(), kColourText, kAlignLeft, 22.0f, 54.0f, 38.0f);
  char text[96];
  std::snprintf(text, sizeof text, "V%d  %s", v.voice + 1, e->Subtitle());
  canvas.DrawText(kMono, text, kColourDim, kAlignLeft, 9.0f, 56.0f, 64.0f);

  canvas.FillRoundRect(kColourBackground, 226.0f, 40.0f, 222.0f, 32.0f, 4.0f);
  canvas.StrokeRoundRect(ScaleColour(v.c, 0.7f), 226.0f, 40.0f, 222.0f, 32.0f, 4.0f, 1.0f);
  // The model name is made from the live values, not the stored ones that the knobs' texts show.
  canvas.DrawText(kSemiBold, e->ModelText(LiveParams(v.state).data()), v.c, kAlignCentre, 15.0f, 337.0f,
                  46.0f);

  // The lamp keeps a fifth of its strength at rest: a flash of 0 gives 0.2, 0.5 gives 0.6 and 1
  // gives 1.0.
  const float flash = Clamp(Load(v.state.note_flash), 0.0f, 1.0f);
  canvas.Disc(v.c, 438.0f, 56.0f, 3.5f, 0.2f + 0.8f * flash);
}

void DrawParamControls(VoiceView& v) {
  Canvas& canvas = v.canvas;
  for (const Control& ctl : v.app.controls) {
    if (ctl.kind != ControlKind::Param) continue;
    const int p = ctl.a;
    const ParamDescriptor* d = v.Descriptor(p);
    if (!d) continue;
    const float cx = ctl.x + ctl.w * 0.5f;
    const float stored = v.Stored(p);
    const ParamLock lock = v.SoundingLock(p);
    const bool locked = lock != kNoLock;
    // The text keeps the stored value even while a lock sounds. On a large knob the lock moves the
    // knob and recolours the text, but the number stays that of the parameter itself.
    const std::string value = FormatParamValue(*d, stored);
    if (p < v.n) {
      v.app.DrawKnob(canvas, *d, v.c, locked, cx, ctl.y + 22.0f, 15.0f,
                     locked ? LockValue(lock) : stored, v.Live(p));
      canvas.DrawText(kMono, d->short_name, kColourDim, kAlignCentre, 8.5f, cx, ctl.y + 40.0f);
      DrawInSpan(canvas, VoiceValueSpan(ctl, false), value, locked ? kColourLock : kColourText,
                 ctl.y + 49.0f);
    } else {
      // The small knobs show the stored value; a lock only colours them.
      v.app.DrawKnob(canvas, *d, kColourMixer, locked, cx, ctl.y + 13.0f, 10.0f, stored, stored);
      canvas.DrawText(kMono, d->short_name, kColourDim, kAlignCentre, 8.0f, cx, ctl.y + 26.0f);
      DrawInSpan(canvas, VoiceValueSpan(ctl, true), value, kColourText, ctl.y + 35.0f);
    }
  }
  canvas.Line(kColourRule, 16.0f, 276.0f, 450.0f, 276.0f, 1.0f);
}

void DrawLfoDetail(VoiceView& v, int k) {
  Canvas& canvas = v.canvas;
  const LfoSettings& lfo = v.params.lfos[k];
  char text[96];
  std::snprintf(text, sizeof text, "LFO %d", k + 1);
  canvas.DrawText(kMono, text, kColourDim, kAlignLeft, 9.0f, 474.0f, 40.0f);
  canvas.DrawText(kSemiBold, LfoDestinationName(v.engine, v.voice, Load(lfo.target)), kColourText,
                  kAlignLeft, 13.0f, 474.0f, 52.0f);
  std::snprintf(text, sizeof text, "%+d%%", Round(Load(lfo.depth) * 100.0f));
  canvas.DrawText(kSemiBold, text, v.c, kAlignLeft, 24.0f, 474.0f, 70.0f);
  // A plain copy, loaded field by field in the order of the struct's members, so that LfoRateText
  // works on values that hold still. The fields need not all stem from the same moment.
  const LfoSettings copy = {Load(lfo.shape), Load(lfo.sync),  Load(lfo.retrigger), Load(lfo.target),
                            Load(lfo.rate),  Load(lfo.depth), Load(lfo.phase)};
  const std::string line =
      std::string(kLfoShapeNames[copy.shape % kLfoShapeCount]) + "  " + LfoRateText(copy);
  canvas.DrawText(kMono, line, kColourText, kAlignLeft, 9.0f, 474.0f, 104.0f);
  canvas.DrawText(kMono, copy.retrigger ? "RESTARTS ON NOTE" : "FREE RUNNING", kColourDim,
                  kAlignLeft, 9.0f, 474.0f, 118.0f);
  canvas.DrawText(kMono, "X: RESET LFO", kColourDim, kAlignLeft, 9.0f, 474.0f, 132.0f);
}

void DrawParamDetail(VoiceView& v, int p) {
  Canvas& canvas = v.canvas;
  const ParamDescriptor* d = v.Descriptor(p);
  if (!d) return;
  const float stored = v.Stored(p);
  canvas.DrawText(kMono, "PARAMETER", kColourDim, kAlignLeft, 9.0f, 474.0f, 40.0f);
  canvas.DrawText(kSemiBold, d->name, kColourText, kAlignLeft, 13.0f, 474.0f, 52.0f);

  // The value at 24 units, shrunk until it fits 150 units, 13 at the least.
  const std::string value = FormatParamValue(*d, stored);
  // The least size is set before the search and stays if no whole size from 23 down to 14 fits;
  // such a text may still be wider than 150.
  float size = 24.0f;
  if (canvas.TextWidth(kSemiBold, value, size) > 150.0f) {
    size = 13.0f;
    for (float s = 23.0f; s >= 14.0f; s -= 1.0f)
      if (canvas.TextWidth(kSemiBold, value, s) <= 150.0f) {
        size = s;
        break;
      }
  }
  // Moving the top by half the size keeps the middle of the text in place: size 24 starts at y 70,
  // size 13 at 75.5.
  canvas.DrawText(kSemiBold, value, v.c, kAlignLeft, size, 474.0f, 82.0f - size * 0.5f);

  canvas.FillRoundRect(kColourBackground, 474.0f, 104.0f, 148.0f, 8.0f, 3.0f);
  canvas.FillRoundRect(v.c, 474.0f, 104.0f, Clamp(stored, 0.0f, 1.0f) * 148.0f, 8.0f, 3.0f);
  // The bar shows the stored value and this marker the live one. It is 2 wide and starts 1 early
  // to be centred: a live value of 0.5 covers 547 to 549, around 548, the middle of the bar.
  canvas.FillRect(kColourWhite, 473.0f + Clamp(v.Live(p), 0.0f, 1.0f) * 148.0f, 101.0f, 2.0f,
                  14.0f);

  float y = 122.0f;
  char text[96];
  for (int k = 0; k < kLfoCount; ++k) {
    const LfoSettings& lfo = v.params.lfos[k];
    // Loaded once, so the depth that passes the test is the depth that is printed.
    const float depth = Load(lfo.depth);
    if (Load(lfo.target) != p || depth == 0.0f) continue;
    const LfoSettings copy = {Load(lfo.shape),  Load(lfo.sync), Load(lfo.retrigger),
                              Load(lfo.target), Load(lfo.rate), depth,
                              Load(lfo.phase)};
    std::snprintf(text, sizeof text, "LFO%d %+d%% %s", k + 1,
                  static_cast<int>(Clamp(depth * 100.0f, -1e6f, 1e6f)), LfoRateText(copy).c_str());
    canvas.DrawText(kMono, text, kColourText, kAlignLeft, 9.0f, 474.0f, y);
    y += 12.0f;
  }
  if (v.SoundingLock(p) != kNoLock) {
    canvas.DrawText(kMono, "P-LOCKED THIS STEP", kColourLock, kAlignLeft, 9.0f, 474.0f, y);
    y += 12.0f;
  }
  // An untouched y means that no line was written above, so the exact comparison holds. A sounding
  // lock counts as a line too and hides the hint.
  if (y == 122.0f) canvas.DrawText(kMono, "X: ADD LFO", kColourDim, kAlignLeft, 9.0f, 474.0f, y);
}

void DrawScope(VoiceView& v) {
  Canvas& canvas = v.canvas;
  canvas.DrawText(kMono, "OUTPUT", kColourDim, kAlignLeft, 8.5f, 474.0f, 150.0f);
  canvas.FillRoundRect(kColourBackground, 472.0f, 162.0f, 152.0f, 64.0f, 4.0f);
  float samples[128];
  // The floor avoids a division by zero on silence. The gain aims at 0.9 / peak but at most 6, so
  // a peak of 0.3 aims at 3 and anything below 0.15 at 6. Each drawn frame closes 15% of the gap:
  // from 1 towards 3 the next gain is 1.3.
  float peak = 0.05f;
  for (int i = 0; i < 128; ++i) {
    samples[i] = Load(v.state.scope[i]);
    // An infinite sample would otherwise drive the target gain to 0 and flatten the trace.
    if (std::isfinite(samples[i])) peak = std::fmax(peak, std::fabs(samples[i]));
  }
  // The gain glides towards filling the box, so the trace zooms smoothly.
  v.app.scope_gain += (std::fmin(0.9f / peak, 6.0f) - v.app.scope_gain) * 0.15f;
  float points[2 * 128];
  for (int i = 0; i < 128; ++i) {
    points[2 * i] = 476.0f + i * 144.0f / 127.0f;
    points[2 * i + 1] = 194.0f - 28.0f * Clamp(samples[i] * v.app.scope_gain, -1.0f, 1.0f);
  }
  canvas.Polyline(points, 128, v.c, 1.2f);
}

void DrawEnvelope(VoiceView& v) {
  Canvas& canvas = v.canvas;
  const ParamDescriptor* env = v.Descriptor(v.n + kAmpEnvelope);
  // Choice 0 of this parameter means off, and a missing descriptor is treated the same way.
  const bool on = env && ChoiceIndex(v.Stored(v.n + kAmpEnvelope), env->choice_count) != 0;
  canvas.DrawText(kMono, on ? "AMP ENVELOPE" : "ENGINE VCA (ENV OFF)", kColourDim, kAlignLeft, 8.5f,
                  474.0f, 234.0f);
  canvas.FillRoundRect(kColourBackground, 472.0f, 246.0f, 152.0f, 78.0f, 4.0f);
  if (!on) {
    canvas.DrawText(kMono, "LPG / NATIVE", kColourKnobTrack, kAlignCentre, 9.0f, 548.0f, 278.0f);
    return;
  }
  const float a = KnobToSeconds(v.Stored(v.n + kAttack));
  const float d = KnobToSeconds(v.Stored(v.n + kDecay));
  const float r = KnobToSeconds(v.Stored(v.n + kRelease));
  const float s = Clamp(v.Stored(v.n + kSustain), 0.0f, 1.0f);
  // The sustain segment is drawn a fixed 0.4 s long.
  const float scale = 140.0f / (a + d + 0.4f + r);
  const float sustain_y = 318.0f - 64.0f * s;
  // Five corners: start, peak, end of decay, end of sustain and end of release. The scale makes
  // the whole 140 wide: with 0.1, 0.2 and 0.3 s the total is 1 s, and the corners lie at x 478,
  // 492, 520, 576 and 618. The fixed 0.4 s also keeps the divisor above zero when all three times
  // are zero.
  const float points[10] = {478.0f,
                            318.0f,
                            478.0f + a * scale,
                            254.0f,
                            478.0f + (a + d) * scale,
                            sustain_y,
                            478.0f + (a + d + 0.4f) * scale,
                            sustain_y,
                            478.0f + (a + d + 0.4f + r) * scale,
                            318.0f};
  canvas.Polyline(points, 5, v.c, 1.6f);
}

void DrawLfoRows(VoiceView& v) {
  Canvas& canvas = v.canvas;
  v.app.DrawPanel(canvas, 0, false, 8.0f, 338.0f, 624.0f, 114.0f);
  for (int f = 0; f < 7; ++f)
    canvas.DrawText(kMono, kLfoFieldNames[f], kColourDim, kAlignLeft, 8.0f, kLfoFieldX[f], 342.0f);

  char text[32];
  for (int k = 0; k < kLfoCount; ++k) {
    const LfoSettings& field = v.params.lfos[k];
    // One copy serves the whole row, so its colour, preview and texts agree.
    const LfoSettings lfo = {Load(field.shape),  Load(field.sync), Load(field.retrigger),
                             Load(field.target), Load(field.rate), Load(field.depth),
                             Load(field.phase)};
    const bool active = lfo.depth != 0.0f && lfo.target >= 0;
    const float top = 356.0f + 24.0f * k;
    const float mid = 366.0f + 24.0f * k;

    std::snprintf(text, sizeof text, "LFO%d", k + 1);
    canvas.DrawText(kSemiBold, text, active ? v.c : kColourDim, kAlignLeft, 10.0f, 16.0f,
                    360.0f + 24.0f * k);

    // Shape preview; the random shapes get a fixed wiggle instead.
    float points[2 * 33];
    // 33 points make 32 gaps of 2.0625, 66 units in all, the same width that the moving dot below
    // spans.
    for (int i = 0; i < 33; ++i) {
      float value;
      if (lfo.shape == static_cast<int>(LfoShape::SampleHold) ||
          lfo.shape == static_cast<int>(LfoShape::Smooth)) {
        value = 0.8f * std::sin(1.7f * i);
      } else {
        float phase = i / 32.0f + (std::isfinite(lfo.phase) ? lfo.phase : 0.0f);
        // Wraps the sum into one cycle: with a start phase of 0.25 the middle point is at 0.75 and
        // the last is back at 0.25, where the preview began. A start phase that is not finite
        // counts as 0.
        phase -= std::floor(phase);
        value =
            LfoShapeValue(lfo.shape, phase, 0.3f * (i % 3) - 0.6f, 0.5f - 0.35f * ((7 * i) % 3));
      }
      points[2 * i] = 54.0f + i * 2.0625f;
      points[2 * i + 1] = mid - 7.0f * value;
    }
    canvas.Polyline(points, 33, active ? ScaleColour(v.c, 0.8f) : kColourKnobTrack, 1.0f);
    const LfoState& state = v.state.lfo[k];
    // The dot comes from the running LFO, not from the preview, so with the random shapes it need
    // not lie on the drawn line.
    canvas.Disc(active ? kColourWhite : kColourDim, 54.0f + 66.0f * Load(state.phase),
                mid - 7.0f * Load(state.value), 2.2f);

    for (int f = 0; f < 7; ++f)
      canvas.FillRoundRect(kColourChip, kLfoFieldX[f], top, kLfoFieldW[f], 21.0f, 3.0f);
    const float ty = 361.0f + 24.0f * k;
    canvas.DrawText(kMono, kLfoShapeNames[lfo.shape % kLfoShapeCount], kColourText, kAlignLeft,
                    9.0f, kLfoFieldX[0] + 4.0f, ty);
    canvas.DrawText(kMono, LfoRateText(lfo), kColourText, kAlignLeft, 9.0f, kLfoFieldX[1] + 4.0f,
                    ty);
    canvas.DrawText(kMono, lfo.sync ? "SYNC" : "FREE", lfo.sync ? kColourAccent : kColourDim,
                    kAlignLeft, 9.0f, kLfoFieldX[2] + 4.0f, ty);

    // Depth as a bar either side of the centre tick.
    const float depth = Clamp(lfo.depth, -1.0f, 1.0f);
    canvas.Line(kColourKnobTrack, 366.0f, 359.0f + 24.0f * k, 366.0f, 374.0f + 24.0f * k, 1.0f);
    // The rectangle needs its left edge and a positive width: a depth of -0.5 gives x 346 and
    // width 20, a depth of 0.5 gives x 366 and the same width.
    canvas.FillRect(v.c, std::fmin(366.0f, 366.0f + 40.0f * depth), 364.0f + 24.0f * k,
                    std::fabs(40.0f * depth), 5.0f);
    std::snprintf(text, sizeof text, "%+d", Round(lfo.depth * 100.0f));
    canvas.DrawText(kMono, text, kColourDim, kAlignRight, 8.0f, 406.0f, ty);

    canvas.DrawText(kMono, LfoDestinationName(v.engine, v.voice, lfo.target),
                    lfo.target == -1 ? kColourDim : kColourText, kAlignLeft, 9.0f,
                    kLfoFieldX[4] + 4.0f, ty);
    canvas.DrawText(kMono, lfo.retrigger ? "NOTE" : "FREE",
                    lfo.retrigger ? kColourText : kColourDim, kAlignLeft, 9.0f,
                    kLfoFieldX[5] + 4.0f, ty);
    std::snprintf(text, sizeof text, "%d", Round(lfo.phase * 360.0f));
    canvas.DrawText(kMono, text, kColourText, kAlignLeft, 9.0f, kLfoFieldX[6] + 4.0f, ty);
  }
}

}  // namespace

// DrawParamControls writes through this span, so a caller that measures with it gets the face,
// size and bounds really drawn.
TextSpan VoiceValueSpan(const Control& ctl, bool common) {
  return {kMedium, common ? 9.0f : 9.5f, ctl.x, ctl.x + ctl.w, kAlignCentre};
}

std::string LfoDestinationName(const AudioEngine& engine, int voice, int target) {
  // The two named targets are tested before the range check, so they get their names whatever the
  // voice.
  if (target == kLfoTargetPitch) return "PITCH";
  if (target == kLfoTargetAmp) return "AMP";
  if (voice < 0 || voice >= kVoiceCount || target < 0 || target >= engine.VoiceParamCount(voice))
    return "---";
  const ParamDescriptor* d = engine.GetParamDescriptor(voice, target);
  return d ? d->name : "---";
}

void App::LayoutVoice() {
  // The list fits only the voice selected at this moment, since the parameter count decides both
  // the cells and the numbers of the common parameters. Six cells make a row: parameter 7 lands in
  // column 1 of row 1, at x 88 and y 146. Three rows, 18 parameters, end at y 270, just above the
  // rule at 276.
  const int n = engine->engine(selected_voice)->ParamCount();
  for (int i = 0; i < n; ++i)
    controls.push_back(
        {16.0f + 72.0f * (i % 6), 82.0f + 64.0f * (i / 6), 68.0f, 60.0f, ControlKind::Param, i, 0});
  for (int j = 0; j < kCommonParamCount; ++j)
    controls.push_back({16.0f + 62.0f * j, 280.0f, 58.0f, 48.0f, ControlKind::Param, n + j, 0});
  // The LFO goes into the control's a and the field into its b; DrawVoice picks the detail by a.
  for (int k = 0; k < kLfoCount; ++k)
    for (int f = 0; f < 7; ++f)
      controls.push_back(
          {kLfoFieldX[f], 356.0f + 24.0f * k, kLfoFieldW[f], 21.0f, ControlKind::LfoField, k, f});
}

void App::DrawVoice(Canvas& canvas) {
  const int voice = selected_voice;
  const int n = engine->engine(voice)->ParamCount();
  // The initialisers follow the order of the members in VoiceView.
  VoiceView v{*this,
              canvas,
              *engine,
              voice,
              n,
              engine->VoiceParamCount(voice),
              VoiceColour(voice),
              engine->playing.load(),
              project->voices[voice],
              engine->voices[voice]};

  DrawHeader(v);
  DrawParamControls(v);

  DrawPanel(canvas, 0, false, 464.0f, 32.0f, 168.0f, 300.0f);
  const Control* f = FocusedControl();
  // The LFO number is checked here because DrawLfoDetail indexes the settings without a test. With
  // no focus the panel shows just the scope and envelope.
  if (f && f->kind == ControlKind::LfoField && f->a >= 0 && f->a < kLfoCount)
    DrawLfoDetail(v, f->a);
  else if (f && f->kind == ControlKind::Param)
    DrawParamDetail(v, f->a);
  DrawScope(v);
  DrawEnvelope(v);
  DrawLfoRows(v);

  if (f) DrawFocus(canvas, *f, f->kind == ControlKind::LfoField ? kColourWhite : v.c);
}

}  // namespace talv
