/*
 * Draws the whole 640 by 480 picture, along with the panels, chips, knobs and focus outlines that
 * it is made of. Draw paints a frame and keeps the canvas's picture key and the motion time;
 * PictureChanged runs the same DrawFrame on a sketch and compares keys, which tells a caller
 * whether painting again would show anything new. DrawFrame stacks the page, the lock overlay, the
 * two bars, the dialog and the toast in that order, so later layers cover earlier ones.
 */
#include "ui/widgets.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "core/audio_engine.h"
#include "io/midi_io.h"
#include "io/wav_recorder.h"
#include "ui/app.h"
#include "ui/pages.h"

namespace talv {

namespace {

constexpr FontFace kSemiBold = FontFace::SemiBold;
constexpr FontFace kMono = FontFace::Mono;

struct HintPair {
  const char* key;
  const char* label;
};

constexpr HintPair kHintOverlay[] = {{"A+DPAD", "SET LOCK"}, {"Y", "CLEAR LOCK"}, {"B", "CLOSE"}};
constexpr HintPair kHintRack[] = {{"A", "OPEN"},     {"Y", "PLAY"},      {"X", "MUTE"},
                                  {"START", "RUN"}, {"L1/R1", "PAGE"}, {"SEL+X", "REC WAV"}};
constexpr HintPair kHintVoice[] = {{"A+DPAD", "EDIT"},
                                   {"X", "LFO"},
                                   {"Y", "PLAY"},
                                   {"L2/R2", "VOICE"},
                                   {"L1/R1", "PAGE"}};
constexpr HintPair kHintSeq[] = {{"A", "STEP"},
                                 {"A+DPAD", "NOTE"},
                                 {"X", "P-LOCKS"},
                                 {"Y", "PLAY"},
                                 {"SEL+A", "LIVE REC"}};
constexpr HintPair kHintMix[] = {
    {"A+DPAD", "EDIT"}, {"A", "MUTE/SOLO"}, {"X", "MUTE"}, {"L1/R1", "PAGE"}};
constexpr HintPair kHintFx[] = {{"A+DPAD", "EDIT"}, {"A", "TOGGLE"}, {"L1/R1", "PAGE"}};
constexpr HintPair kHintSys[] = {{"A", "SELECT"}, {"A+DPAD", "CHANGE"}, {"B", "BACK"}};

struct HintRow {
  const HintPair* pairs;
  int count;
};

// Takes the array by reference so that its length is deduced. The row keeps a pointer to the
// pairs, so they must outlive it.
template <int N>
constexpr HintRow Row(const HintPair (&pairs)[N]) {
  return {pairs, N};
}

// Indexed directly by the page number, so the order here has to match the Page values.
constexpr HintRow kPageHints[kPageCount] = {Row(kHintRack), Row(kHintVoice), Row(kHintSeq),
                                            Row(kHintMix),  Row(kHintFx),    Row(kHintSys)};

// A point at `radius` from the centre in the knob's angle convention.
float PolarX(float cx, float r, float angle) { return cx + r * std::sin(angle); }
// Angle 0 points straight up and grows clockwise. Screen y grows downwards, hence the minus: angle
// 0 gives cy - r.
float PolarY(float cy, float r, float angle) { return cy - r * std::cos(angle); }

// Maps 0..1 onto the sweep: 0 gives -135 degrees, 0.5 straight up and 1 gives +135 degrees. Values
// outside are held at the ends.
float KnobAngle(float v) {
  if (!(v >= 0.0f)) v = 0.0f;  // NaN too
  if (v > 1.0f) v = 1.0f;
  return kKnobStart + v * kKnobSweep;
}

}  // namespace

void App::Draw(Canvas& canvas) {
  DrawFrame(canvas);
  drawn_key_ = canvas.picture_key();
  drawn_motion_ = motion_time;
  drawn_ = true;
}

// True before the first Draw. The sketch goes through all of DrawFrame, so any other state that
// drawing moves along per frame would have to be saved and put back as scope_gain is.
bool App::PictureChanged(Canvas& canvas) {
  // Moving ornaments change the picture: no sketch needed to tell.
  if (!drawn_ || motion_time != drawn_motion_) return true;
  // The scope's zoom glides once per drawn frame, not per sketch.
  const float gain = scope_gain;
  canvas.Sketch();
  DrawFrame(canvas);
  scope_gain = gain;
  return canvas.picture_key() != drawn_key_;
}

void App::DrawFrame(Canvas& canvas) {
  // Done before the drawing, so that the pages work from controls that match the present state.
  RebuildControls();
  canvas.Clear(kColourBackground);
  switch (static_cast<Page>(page)) {
    case Page::Rack: DrawRack(canvas); break;
    case Page::Voice: DrawVoice(canvas); break;
    case Page::Seq: DrawSeq(canvas); break;
    case Page::Mix: DrawMix(canvas); break;
    case Page::Fx: DrawFx(canvas); break;
    case Page::Sys: DrawSys(canvas); break;
  }
  if (lock_overlay_open) DrawLocks(canvas);
  DrawStatusBar(canvas);
  DrawHintBar(canvas);
  // The dialog comes after the bars because it dims the whole screen; the toast follows so that it
  // is not dimmed with them.
  if (!dialog_text.empty()) DrawConfirm(canvas);
  DrawToast(canvas);
}

void App::DrawPanel(Canvas& canvas, Colour outline, bool focused, float x, float y, float w,
                    float h) {
  canvas.FillRoundRect(kColourPanel, x, y, w, h, 6.0f);
  // An outline of 0 means the plain rule colour, and focus then shows by the thicker line alone.
  Colour c = kColourRule;
  if (outline != 0) c = focused ? outline : ScaleColour(outline, 0.55f);
  canvas.StrokeRoundRect(c, x, y, w, h, 6.0f, focused ? 1.6f : 1.0f);
}

float App::DrawChip(Canvas& canvas, const std::string& text, Colour fill, Colour text_colour,
                    float x, float y, float size) {
  // Five units of padding on either side of the text; the width is returned so that the caller can
  // place what comes next.
  const float w = canvas.TextWidth(kMono, text, size) + 10.0f;
  canvas.FillRoundRect(fill, x, y, w, size + 6.0f, 3.0f);
  canvas.DrawText(kMono, text, text_colour, kAlignLeft, size, x + 5.0f, y + 2.0f);
  return w;
}

void App::DrawFocus(Canvas& canvas, const Control& c, Colour colour) {
  const float x = c.x - 2.0f, y = c.y - 2.0f, w = c.w + 4.0f, h = c.h + 4.0f;
  if (held[static_cast<int>(Button::A)]) {
    canvas.FillRoundRect(colour, x, y, w, h, 5.0f, 0.18f);
    canvas.StrokeRoundRect(colour, x, y, w, h, 5.0f, 2.0f, 1.0f);
  } else {
    // The opacity swings between 0.30 and 1.00 with motion_time, which is why PictureChanged takes
    // a new motion time as a new picture.
    canvas.StrokeRoundRect(colour, x, y, w, h, 5.0f, 1.4f,
                           0.65f + 0.35f * std::sin(6.0f * motion_time));
  }
}

void App::DrawKnob(Canvas& canvas, const ParamDescriptor& d, Colour colour, bool locked,
                   float cx, float cy, float r, float value, float live_value) {
  // Choice knobs get ticks and a pointer and return early, so live_value has no effect on them;
  // the other kinds get an arc from their zero point and a marker for the live value.
  canvas.Disc(kColourKnobFace, cx, cy, r - 3.0f);
  canvas.Arc(kColourKnobTrack, cx, cy, r, kKnobStart, -kKnobStart, 2.2f);
  const Colour value_colour = locked ? kColourLock : colour;

  if (d.kind == ParamKind::Choice) {
    const int n = d.choice_count;
    const int m = ChoiceIndex(value, n);
    // At most 24 ticks are drawn. With more choices a tick stands for several: 60 choices give 60
    // / 24 = 2 and a spread of 1, so tick 1, nearest to choice 3, lights for choices 2 to 4.
    // Neighbouring ticks can light together, here both ticks 1 and 2 at choice 4.
    const int ticks = n < 24 ? n : 24;
    const int spread = ticks > 0 ? (n / ticks) / 2 : 0;
    for (int i = 0; i < ticks; ++i) {
      // A lone tick stands straight up, which also avoids dividing by zero.
      const float a = ticks < 2 ? 0.0f : kKnobStart + kKnobSweep * i / (ticks - 1);
      bool active;
      if (n <= 24) {
        active = i == m;
      } else {
        const int label = static_cast<int>(
            std::lround(static_cast<double>(i) / (ticks - 1) * (n - 1)));
        active = std::abs(label - m) <= spread;
      }
      canvas.Line(active ? colour : kColourKnobTrack, PolarX(cx, r - 1.0f, a),
                  PolarY(cy, r - 1.0f, a), PolarX(cx, r + 2.0f, a), PolarY(cy, r + 2.0f, a),
                  active ? 2.0f : 1.0f);
    }
    // The pointer is placed by the choice itself, not by the nearest tick, so it moves with each
    // choice even when ticks are shared.
    const float a = n < 2 ? 0.0f : kKnobStart + kKnobSweep * m / (n - 1);
    canvas.Line(value_colour, cx, cy, PolarX(cx, r - 5.0f, a), PolarY(cy, r - 5.0f, a), 2.2f);
    return;
  }

  // For these kinds the middle of the range is zero, so the arc starts straight up: a value of
  // 0.25 draws from 0 back to about -1.18 radians.
  const bool bipolar = d.kind == ParamKind::Bipolar || d.kind == ParamKind::Semitones ||
                       d.kind == ParamKind::Cents;
  const float angle = KnobAngle(value);
  canvas.Arc(value_colour, cx, cy, r, bipolar ? 0.0f : kKnobStart, angle, 2.6f);
  canvas.Line(kColourText, PolarX(cx, r - 10.0f, angle), PolarY(cy, r - 10.0f, angle),
              PolarX(cx, r - 4.0f, angle), PolarY(cy, r - 4.0f, angle), 2.0f);
  // Differences up to 0.004 count as no modulation, which keeps the marker from showing over
  // rounding noise. A NaN live value fails the test and draws nothing.
  if (std::fabs(live_value - value) > 0.004f) {
    const float live = KnobAngle(live_value);
    const float rr = r + 3.5f;
    canvas.Arc(kColourText, cx, cy, rr, angle, live, 1.2f, 0.55f);
    canvas.Disc(kColourWhite, PolarX(cx, rr, live), PolarY(cy, rr, live), 2.4f);
  }
}

void App::DrawStatusBar(Canvas& canvas) {
  canvas.FillRect(kColourBar, 0.0f, 0.0f, 640.0f, 26.0f);
  canvas.Line(kColourRule, 0.0f, 26.0f, 640.0f, 26.0f, 1.0f);

  const Page p = static_cast<Page>(page);
  const char* tab = kPageTabs[page];
  const float tab_w = canvas.TextWidth(kMono, tab, 10.0f);
  Colour tab_colour = kColourAccent;
  if (p == Page::Fx) tab_colour = kColourFx;
  if (p == Page::Mix) tab_colour = kColourMixer;
  if (p == Page::Voice) tab_colour = VoiceColour(selected_voice);
  canvas.FillRoundRect(tab_colour, 8.0f, 5.0f, tab_w + 10.0f, 16.0f, 3.0f);
  canvas.DrawText(kMono, tab, kColourBackground, kAlignLeft, 10.0f, 13.0f, 7.0f);

  std::string title;
  if (p == Page::Voice || p == Page::Seq) {
    char text[64];
    std::snprintf(text, sizeof text, "V%d %s", selected_voice + 1,
                  engine->engine(selected_voice)->DisplayName());
    title = text;
  } else {
    // The name is a fixed array that may be full without a terminator, so its length is bounded by
    // the array's size.
    title = "TALVIREN // " + std::string(project->name, strnlen(project->name, sizeof project->name));
  }
  canvas.DrawText(kMono, title, kColourText, kAlignLeft, 11.0f, tab_w + 26.0f, 6.0f);

  // The right edge for the next chip. Each call moves it left by the chip's width and a gap of 5,
  // so the order of the calls below is the order on screen from right to left. The returned left
  // edge places the play symbol.
  float right = 632.0f;
  auto chip = [&](const char* text, Colour fill, Colour text_colour) {
    const float w = canvas.TextWidth(kMono, text, 10.0f) + 10.0f;
    const float x = right - w;
    canvas.FillRoundRect(fill, x, 5.0f, w, 16.0f, 3.0f);
    canvas.DrawText(kMono, text, text_colour, kAlignLeft, 10.0f, x + 5.0f, 7.0f);
    right = x - 5.0f;
    return x;
  };
  char text[48];

  const float load = shown_load;
  // The cap keeps the conversion to int in range for a huge load; fmin also turns NaN into 9999.
  std::snprintf(text, sizeof text, "CPU %d%%", static_cast<int>(std::fmin(load * 100.0f, 9999.0f)));
  chip(text, kColourChip, load > 0.85f ? kColourRed : kColourDim);

  const bool devices = midi && midi->device_count.load() > 0;
  if (engine->midi_activity.load() > 0)
    chip(devices ? "MIDI" : "MIDI -", kColourGreen, kColourBackground);
  else
    chip(devices ? "MIDI" : "MIDI -", kColourChip, devices ? kColourText : kColourDim);

  if (recorder && recorder->recording.load()) {
    // Whole seconds of audio written, not time on the clock: 75 seconds' worth of frames reads
    // "REC 01:15".
    const int64_t seconds = recorder->frames_written.load() / kSampleRate;
    std::snprintf(text, sizeof text, "REC %02d:%02d", static_cast<int>(seconds / 60),
                  static_cast<int>(seconds % 60));
    // Full red for the first 0.6 of each unit of time, half as bright for the rest.
    const bool blink = std::fmod(time, 1.0f) >= 0.6f;
    chip(text, blink ? ScaleColour(kColourRed, 0.5f) : kColourRed, kColourWhite);
  }
  if (engine->live_record.load()) chip("LIVE REC", kColourLock, kColourBackground);

  const float bpm = Load(engine->tempo);
  const bool ext = engine->external_clock.load();
  // The text is formatted again only when the tempo or the clock source differs. Comparing bits
  // lets a NaN tempo equal itself; a float comparison would format it on every frame.
  if (std::bit_cast<uint32_t>(bpm) != std::bit_cast<uint32_t>(tempo_text_bpm_) ||
      ext != tempo_text_ext_) {
    std::snprintf(tempo_text_, sizeof tempo_text_, "%.1f BPM%s", static_cast<double>(bpm),
                  ext ? " EXT" : "");
    tempo_text_bpm_ = bpm;
    tempo_text_ext_ = ext;
  }
  chip(tempo_text_, kColourChip, kColourAccent);

  // Patterns count from 0 inside and from 1 on screen; a queued pattern of 0 or more adds ">", and
  // a negative one means that none is waiting.
  std::snprintf(text, sizeof text, "PAT %02d%s", engine->current_pattern.load() + 1,
                engine->queued_pattern.load() >= 0 ? ">" : "");
  const float x = chip(text, kColourChip, kColourText);

  if (engine->playing.load()) {
    // The fourth point repeats the first to close the triangle.
    const float tri[8] = {x - 19.0f, 7.0f, x - 9.0f, 13.0f, x - 19.0f, 19.0f, x - 19.0f, 7.0f};
    canvas.Polyline(tri, 4, kColourGreen, 2.0f);
  } else {
    canvas.FillRect(kColourDim, x - 18.0f, 8.0f, 9.0f, 9.0f);
  }
}

void App::DrawHintBar(Canvas& canvas) {
  canvas.FillRect(kColourBar, 0.0f, 456.0f, 640.0f, 24.0f);
  canvas.Line(kColourRule, 0.0f, 456.0f, 640.0f, 456.0f, 1.0f);
  HintRow row = kPageHints[page];
  // The dialog's own words for A and B.
  const HintPair dialog[] = {{"A", dialog_confirm.c_str()}, {"B", dialog_cancel.c_str()}};
  // The dialog goes before the lock overlay, and the overlay before the page. The row may point
  // into the local array above, so that array has to stay in scope until the loop is done.
  if (!dialog_text.empty())
    row = Row(dialog);
  else if (lock_overlay_open)
    row = Row(kHintOverlay);
  float x = 8.0f;
  for (int i = 0; i < row.count; ++i) {
    const float kw = canvas.TextWidth(kMono, row.pairs[i].key, 9.0f);
    canvas.FillRoundRect(kColourChip, x, 461.0f, kw + 10.0f, 15.0f, 3.0f);
    canvas.DrawText(kMono, row.pairs[i].key, kColourText, kAlignLeft, 9.0f, x + 5.0f, 463.0f);
    const float lw = canvas.DrawText(kMono, row.pairs[i].label, kColourDim, kAlignLeft, 9.0f,
                                     x + 14.0f + kw, 463.0f);
    // The label starts 4 units after the key's chip, which is kw + 10 wide, and 12 more separate
    // it from the next hint.
    x += 14.0f + kw + lw + 12.0f;
  }
}

void App::DrawConfirm(Canvas& canvas) {
  canvas.FillRect(kColourBackground, 0.0f, 0.0f, 640.0f, 480.0f, 0.6f);
  canvas.FillRoundRect(kColourPanel, 110.0f, 170.0f, 420.0f, 110.0f, 6.0f);
  canvas.StrokeRoundRect(kColourAccent, 110.0f, 170.0f, 420.0f, 110.0f, 6.0f, 1.6f);
  // A second line (a quit that could write neither file names both) takes
  // the dialog's room down to its button line.
  const size_t second = dialog_text.find('\n');
  // A single line sits at 192; two lines sit at 184 and 206, clear of the button line at 236.
  if (second == std::string::npos) {
    canvas.DrawText(kSemiBold, dialog_text, kColourText, kAlignCentre, 16.0f, 320.0f, 192.0f);
  } else {
    canvas.DrawText(kSemiBold, std::string_view(dialog_text).substr(0, second), kColourText,
                    kAlignCentre, 16.0f, 320.0f, 184.0f);
    canvas.DrawText(kSemiBold, std::string_view(dialog_text).substr(second + 1), kColourText,
                    kAlignCentre, 16.0f, 320.0f, 206.0f);
  }
  canvas.DrawText(kMono, "A: " + dialog_confirm + "     B: " + dialog_cancel, kColourDim,
                  kAlignCentre, 11.0f, 320.0f, 236.0f);
}

void App::DrawToast(Canvas& canvas) {
  // The negated test also hides the toast when the timer is NaN.
  if (!(toast_timer > 0.0f) || toast_text.empty()) return;
  // Opaque until the timer falls below a third, then fading out: 0.1 left gives an opacity of 0.3.
  const float alpha = std::fmin(3.0f * toast_timer, 1.0f);
  const float w = canvas.TextWidth(kSemiBold, toast_text, 12.0f);
  // Over the step-lock overlay it moves up into the status bar, off the
  // overlay's title.
  const float y = lock_overlay_open ? 1.0f : 34.0f;
  // Centred on 320 with 12 units of padding: a text 100 wide gives a box from 258 to 382.
  canvas.FillRoundRect(kColourAccent, 308.0f - w * 0.5f, y, w + 24.0f, 24.0f, 5.0f, alpha);
  canvas.DrawText(kSemiBold, toast_text, kColourBackground, kAlignCentre, 12.0f, 320.0f, y + 4.0f,
                  alpha);
}

}  // namespace talv
