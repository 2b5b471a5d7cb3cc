/*
 * Lays out and draws the overlay that edits one step's own fields and its parameter locks.
 * LayoutLocks lists a control per row at its unscrolled place; DrawLocks turns the focused control
 * into a scroll offset and paints a window of sixteen rows. Step fields come first, then
 * parameters with the voice's base value beside the step's lock. The row index ties both methods
 * together, so the control list must hold the overlay's rows when DrawLocks runs.
 */
#include <cstdio>
#include <string>

#include "core/audio_engine.h"
#include "core/relaxed.h"
#include "ui/app.h"
#include "ui/pages.h"
#include "ui/step_field_text.h"
#include "ui/widgets.h"

namespace talv {

namespace {

constexpr FontFace kSemiBold = FontFace::SemiBold;
constexpr FontFace kMono = FontFace::Mono;

// Sixteen rows at a pitch of 22 fill 352 units, the height DrawLocks gives the scroll bar's track.
constexpr int kVisibleRows = 16;
constexpr const char* kFieldRowLabels[kStepFieldCount] = {
    "NOTE", "VELOCITY", "LENGTH", "PROBABILITY", "RATCHET", "MICRO TIMING"};

}  // namespace

// A gap of eight units keeps a long lock value clear of a long base value.
const TextSpan kLockNameColumn = {kMono, 10.0f, 108.0f, 292.0f, kAlignLeft};
const TextSpan kLockBaseColumn = {kMono, 10.0f, 300.0f, 452.0f, kAlignRight};
// The right edge, 532, is also where step field rows end their value, so both kinds of row line
// up.
const TextSpan kLockValueColumn = {kSemiBold, 11.0f, 460.0f, 532.0f, kAlignRight};

void App::LayoutLocks() {
  const int rows = engine->engine(lock_voice)->ParamCount() + 13;
  // Unscrolled positions: rows past the window lie off screen and only guide
  // the spatial cursor.
  for (int i = 0; i < rows; ++i)
    controls.push_back({100.0f, 84.0f + 22.0f * i, 440.0f, 20.0f, ControlKind::LockRow, i, 0});
}

void App::DrawLocks(Canvas& canvas) {
  const int voice = lock_voice;
  const Colour c = VoiceColour(voice);
  const Engine* e = engine->engine(voice);
  canvas.FillRect(kColourBackground, 0.0f, 27.0f, 640.0f, 429.0f, 0.7f);
  DrawPanel(canvas, c, true, 90.0f, 40.0f, 460.0f, 410.0f);

  char text[96];
  std::snprintf(text, sizeof text, "STEP %02d  V%d %s  P-LOCKS", lock_step + 1, voice + 1,
                e->DisplayName());
  canvas.DrawText(kSemiBold, text, kColourText, kAlignLeft, 14.0f, 104.0f, 50.0f);
  canvas.DrawText(kMono, "BASE   LOCK", kColourDim, kAlignRight, 9.0f, 536.0f, 54.0f);

  const Control* f = FocusedControl();
  const int focused = f ? f->a : 0;
  // The window moves just far enough to hold the focused row. With lock_scroll 0 and row 20
  // focused it becomes 20 - 15 = 5, so rows 5 to 20 show.
  if (focused < lock_scroll) lock_scroll = focused;
  if (focused >= lock_scroll + kVisibleRows) lock_scroll = focused - (kVisibleRows - 1);

  const Track* track = EditedTrack(voice);
  if (!track) return;
  // An out-of-range lock_step shows step 0, which keeps the index inside the steps array.
  const int s = lock_step >= 0 && lock_step < kMaxSteps ? lock_step : 0;
  const Step& step = track->steps[s];
  const bool drum = e->IsDrumKit();
  const int count = static_cast<int>(controls.size());
  const bool a_held = held[static_cast<int>(Button::A)];

  canvas.PushClip(92.0f, 76.0f, 456.0f, 356.0f);
  for (int r = lock_scroll; r < lock_scroll + kVisibleRows && r < count; ++r) {
    const float y = 80.0f + 22.0f * (r - lock_scroll);
    const bool row_focused = f && r == focused;
    if (row_focused) {
      canvas.FillRoundRect(ScaleColour(c, 0.3f), 100.0f, y, 440.0f, 20.0f, 3.0f);
      canvas.StrokeRoundRect(c, 100.0f, y, 440.0f, 20.0f, 3.0f, a_held ? 2.0f : 1.2f);
    } else {
      canvas.FillRoundRect(r % 2 ? kColourPanel : kColourChip, 100.0f, y, 440.0f, 20.0f, 3.0f);
    }

    if (r < kStepFieldCount) {
      canvas.DrawText(kMono, kFieldRowLabels[r], kColourAccent, kAlignLeft, 10.0f, 108.0f,
                      y + 3.0f);
      canvas.DrawText(kSemiBold, StepFieldText(step, r, drum, StepFieldForm::kRow), kColourText,
                      kAlignRight, 11.0f, 532.0f, y + 2.0f);
      continue;
    }
    // Parameter indexes start after the step fields. Both bounds are tested before a descriptor is
    // fetched, and a row without one keeps its bare background.
    const int p = r - kStepFieldCount;
    const ParamDescriptor* d = p < kMaxVoiceParams && p < engine->VoiceParamCount(voice)
                                   ? engine->GetParamDescriptor(voice, p)
                                   : nullptr;
    if (!d) continue;
    const ParamLock lock = Load(step.locks[p]);
    const bool locked = lock != kNoLock;
    DrawInSpan(canvas, kLockNameColumn, d->name, locked ? kColourLock : kColourText, y + 3.0f);
    const float base = Load(project->voices[voice].params[p]);
    DrawInSpan(canvas, kLockBaseColumn, FormatParamValue(*d, base), kColourDim, y + 3.0f);
    if (locked) {
      DrawInSpan(canvas, kLockValueColumn, FormatParamValue(*d, LockValue(lock)), kColourLock,
                 y + 2.0f);
    } else {
      // The track colour vanishes into the focused row's fill.
      DrawInSpan(canvas, kLockValueColumn, "--", row_focused ? kColourDim : kColourKnobTrack,
                 y + 2.0f);
    }
  }
  canvas.PopClip();

  if (count > kVisibleRows) {
    canvas.FillRect(kColourKnobTrack, 544.0f, 80.0f, 2.0f, 352.0f);
    // The thumb covers the visible share of the list. With 32 rows it is 176 tall, and at scroll
    // 16 it starts at 256 and ends at 432, the track's bottom.
    canvas.FillRect(c, 544.0f, 80.0f + lock_scroll * 352.0f / count, 2.0f,
                    kVisibleRows * 352.0f / count);
  }
}

}  // namespace talv
