/*
 * Opens the SEQ page's lock overlay with button taps, then checks the app's state, the step data
 * and the drawn pixels or text. Most tests use the Overlay fixture, while the two about long texts
 * build a plain AppRig with the default engines. An edit shows in the pixels after the next Draw,
 * so a draw comes between the two. Rows 0 to 5 edit fields of the step, parameters start at row 6,
 * and the window holds 16 rows.
 */
#include <gtest/gtest.h>

#include "support/app_rig.h"
#include "support/page_probe.h"
#include "ui/pages.h"
#include "ui/text_fit.h"
#include "ui/widgets.h"

namespace talv::testing {
namespace {

// The SEQ page with the overlay opened by X on grid step (track, column).
struct Overlay : AppRig {
  // Sets the parameter count before Reset takes the rack, then goes through page, voice and focus
  // to X, which opens the overlay on the focused step. There are params + 13 rows, so the default
  // of 9 gives 22, more than the window shows.
  Overlay(int track, int column, int params = 9) {
    rig->voice(track)->param_count = params;
    project().Reset(engine().rack());
    app->SetPage(static_cast<int>(Page::Seq));
    app->SelectVoice(track);
    Focus(ControlKind::Step, track, column);
    Tap(Button::X);
  }
  void Down(int times) {
    for (int i = 0; i < times; ++i) Tap(Button::Down);
  }
  // Top of the row drawn in window slot `slot`.
  static float RowY(int slot) { return 80.0f + 22.0f * slot; }
};

TEST(LockOverlay, ALockSetInTheOverlayLandsOnTheStep) {
  Overlay r(2, 5);
  ASSERT_TRUE(EnsureFonts(r));
  ASSERT_TRUE(r.app->lock_overlay_open);
  EXPECT_EQ(r.app->lock_voice, 2);
  EXPECT_EQ(r.app->lock_step, 5);
  r.Down(6);
  EXPECT_EQ(r.app->lock_cursor, 6) << "rows are 22 units apart";
  r.Edit(Button::Right);  // P0, base 0.1, one coarse step up
  const Step& step = r.track(2).steps[5];
  // 0.1 plus one coarse step of 0.05 gives 0.15, stored as a lock on this step and not in the
  // voice's parameters.
  EXPECT_EQ(step.locks[0], MakeLock(0.15f));
  EXPECT_FLOAT_EQ(r.project().voices[2].params[0], 0.1f) << "the base value stays";

  r.Draw();
  EXPECT_TRUE(TextAt(r, kSemiBold, "STEP 06  V3 TEST  P-LOCKS", kColourText, kColourPanel,
                     kAlignLeft, 14, 104, 50));
  // The focused row is filled with the voice colour at 0.3. Other rows alternate, chip on even
  // rows and panel on odd ones, so an expected background depends on both row and cursor.
  const Colour row = ScaleColour(kVoice, 0.3f);
  const float y = Overlay::RowY(6);
  EXPECT_TRUE(TextAt(r, kMono, "P0", kColourLock, row, kAlignLeft, 10, 108, y + 3));
  EXPECT_TRUE(TextAt(r, kMono, "10", kColourDim, row, kAlignRight, 10, 452, y + 3));
  EXPECT_TRUE(TextAt(r, kSemiBold, "15", kColourLock, row, kAlignRight, 11, 532, y + 2));
  EXPECT_TRUE(TextAt(r, kSemiBold, "--", kColourKnobTrack, kColourChip, kAlignRight, 11, 532,
                     Overlay::RowY(8) + 2))
      << "P2 has no lock";

  // Closed again, the SEQ page shows the lock on the step and in its details.
  r.Tap(Button::B);
  EXPECT_FALSE(r.app->lock_overlay_open);
  r.Draw();
  // The cell's lock corner is at x 120 + 155 + 24 = 299 and y 56 + 52 + 3 = 111. The step itself
  // is off, hence the 0.6 blend.
  EXPECT_EQ(r.At(120 + 31 * 5 + 24, 56 + 26 * 2 + 3), Blend(kColourLock, kColourPanel, 0.6f));
  EXPECT_TRUE(TextAt(r, kMono, "P0", kColourLock, kColourPanel, kAlignLeft, 9, 16, 376));
  EXPECT_TRUE(TextAt(r, kMono, "15", kColourText, kColourPanel, kAlignRight, 9, 192, 376));
}

TEST(LockOverlay, StepFieldRowsEditTheStepItself) {
  Overlay r(0, 3);
  ASSERT_TRUE(EnsureFonts(r));
  r.Down(1);
  r.Edit(Button::Up, 3);
  r.Down(1);
  r.Edit(Button::Up, 2);  // LENGTH 4 -> 6 quarter steps
  r.Down(3);
  r.Edit(Button::Down);  // MICRO TIMING -1
  const Step& step = r.track(0).steps[3];
  EXPECT_EQ(step.velocity, 103);
  EXPECT_EQ(step.length, 6);
  EXPECT_EQ(step.micro, -1);
  r.Draw();
  EXPECT_TRUE(TextAt(r, kMono, "VELOCITY", kColourAccent, kColourPanel, kAlignLeft, 10, 108,
                     Overlay::RowY(1) + 3));
  EXPECT_TRUE(TextAt(r, kSemiBold, "103", kColourText, kColourPanel, kAlignRight, 11, 532,
                     Overlay::RowY(1) + 2));
  // Length is stored in quarter steps: 6 / 4 reads 1.5 STEPS.
  EXPECT_TRUE(TextAt(r, kSemiBold, "1.5 STEPS", kColourText, kColourChip, kAlignRight, 11, 532,
                     Overlay::RowY(2) + 2));
  EXPECT_TRUE(TextAt(r, kSemiBold, "-1/24", kColourText, ScaleColour(kVoice, 0.3f), kAlignRight, 11,
                     532, Overlay::RowY(5) + 2));
  EXPECT_TRUE(TextAt(r, kSemiBold, "C4", kColourText, kColourChip, kAlignRight, 11, 532,
                     Overlay::RowY(0) + 2));
}

TEST(LockOverlay, DrumStepShowsItsMaskAndEqualLocksStillShow) {
  Overlay r(6, 0);
  // Switched on after the overlay has opened. The note then reads as a lane mask, so 5 gives MASK
  // 5 and not a note name.
  r.rig->voice(6)->drum_kit = true;
  ASSERT_TRUE(EnsureFonts(r));
  Step& step = r.track(6).steps[0];
  step.note = 5;
  step.locks[1] = MakeLock(r.project().voices[6].params[1]);  // the base value, locked
  r.Draw();
  EXPECT_TRUE(TextAt(r, kSemiBold, "MASK 5", kColourText, ScaleColour(kVoice, 0.3f), kAlignRight,
                     11, 532, Overlay::RowY(0) + 2));
  EXPECT_TRUE(
      TextAt(r, kMono, "P1", kColourLock, kColourPanel, kAlignLeft, 10, 108, Overlay::RowY(7) + 3));
  // A lock equal to the base is still a lock: 20 appears in the lock colour, not the "--" of a row
  // without one.
  EXPECT_TRUE(TextAt(r, kSemiBold, "20", kColourLock, kColourPanel, kAlignRight, 11, 532,
                     Overlay::RowY(7) + 2));

  // Y on the row clears the lock; Y on the NOTE row does nothing.
  r.Down(7);
  r.Tap(Button::Y);
  EXPECT_EQ(step.locks[1], kNoLock);
  EXPECT_EQ(r.app->toast_text, "LOCK CLEARED");
  r.Draw();
  // On the focused row's fill the "--" turns dim, or it could not be seen.
  EXPECT_TRUE(TextAt(r, kSemiBold, "--", kColourDim, ScaleColour(kVoice, 0.3f), kAlignRight, 11,
                     532, Overlay::RowY(7) + 2));
  // The toast sits in the status bar and leaves the overlay's title readable.
  EXPECT_TRUE(TextAt(r, kSemiBold, "LOCK CLEARED", kColourBackground, kColourAccent, kAlignCentre,
                     12, 320, 5));
  EXPECT_TRUE(TextAt(r, kSemiBold, "STEP 01  V7 TEST  P-LOCKS", kColourText, kColourPanel,
                     kAlignLeft, 14, 104, 50));
}

// Every parameter of every voice of the program's rack, at every value it
// can show, stays inside the three columns of its row, and the columns keep
// apart.
TEST(LockOverlay, EveryValueOfEveryVoiceStaysInItsColumn) {
  EXPECT_GE(kLockNameColumn.left, 100.0f);
  EXPECT_LE(kLockNameColumn.right, kLockBaseColumn.left);
  EXPECT_LT(kLockBaseColumn.right, kLockValueColumn.left);
  EXPECT_LE(kLockValueColumn.right, 540.0f);

  AppRig r(false, kDefaultEngineFactories);
  ASSERT_TRUE(EnsureFonts(r));
  r.Draw();  // binds the canvas: text widths follow its scale
  // Cuts the text as the column asks, then measures the result in the column's own face and size.
  // A long text may lose its end and still pass, but a cut text wider than its span fails.
  auto fits = [&r](const TextSpan& span, const std::string& text) {
    return r.canvas.TextWidth(span.face, FitToSpan(r.canvas, span, text), span.size) <=
           span.width();
  };
  for (int v = 0; v < kVoiceCount; ++v) {
    for (int p = 0; p < r.engine().VoiceParamCount(v); ++p) {
      const ParamDescriptor* d = r.engine().GetParamDescriptor(v, p);
      ASSERT_NE(d, nullptr);
      EXPECT_TRUE(fits(kLockNameColumn, d->name)) << "voice " << v + 1 << " " << d->name;
      // The same text has to fit twice: the base column draws in mono at size 10, the value column
      // in semi-bold at 11.
      for (const float value : ShownValues(*d)) {
        const std::string text = FormatParamValue(*d, value);
        EXPECT_TRUE(fits(kLockBaseColumn, text)) << "voice " << v + 1 << " " << text;
        EXPECT_TRUE(fits(kLockValueColumn, text)) << "voice " << v + 1 << " " << text;
      }
    }
  }
}

TEST(LockOverlay, LongLockValueIsCutToItsColumn) {
  AppRig r(false, kDefaultEngineFactories);
  ASSERT_TRUE(EnsureFonts(r));
  const ParamDescriptor* model = r.engine().GetParamDescriptor(0, 0);
  int label = 0;
  while (label < model->choice_count && std::string(model->choices[label]) != "INHARM STRING")
    ++label;
  ASSERT_LT(label, model->choice_count);
  // Choices spread evenly over 0 to 1: with 5 of them, index 2 becomes 2 / 4 = 0.5. Without the
  // cast, integer division would give 0 for each index but the last.
  r.track(0).steps[0].locks[0] = MakeLock(static_cast<float>(label) / (model->choice_count - 1));
  r.app->SetPage(static_cast<int>(Page::Seq));
  r.Focus(ControlKind::Step, 0, 0);
  r.Tap(Button::X);
  ASSERT_TRUE(r.app->lock_overlay_open);
  r.Draw();
  const float y = 80.0f + 22.0f * 6;  // the MODEL row, unfocused
  const std::string cut = FitToSpan(r.canvas, kLockValueColumn, "INHARM STRING");
  // The stop at the end proves that the text really was shortened, so the probe below tests a cut
  // value.
  EXPECT_EQ(cut.back(), '.');
  EXPECT_TRUE(TextAt(r, kSemiBold, cut, kColourLock, kColourChip, kAlignRight, 11, 532, y + 2));
  EXPECT_TRUE(TextAt(r, kMono, FormatParamValue(*model, r.project().voices[0].params[0]),
                     kColourDim, kColourChip, kAlignRight, 10, 452, y + 3));
}

TEST(LockOverlay, WindowScrollsOneRowAtATime) {
  Overlay r(1, 0, 8);  // 8 + 13 = 21 rows
  ASSERT_EQ(r.app->controls.size(), 21u);
  // Cursor 15 sits in the last of the 16 visible slots, so the window has not moved yet. From here
  // one press down scrolls by one row.
  r.Down(15);
  r.Draw();
  EXPECT_EQ(r.app->lock_scroll, 0);
  r.Down(1);
  r.Draw();
  EXPECT_EQ(r.app->lock_scroll, 1);
  r.Down(1);
  r.Draw();
  EXPECT_EQ(r.app->lock_scroll, 2);

  // The thumb: 16 of 21 rows high, two rows down the 352-unit track.
  const float top = 80.0f + 2 * 352.0f / 21, bottom = top + 16 * 352.0f / 21;
  // top is about 113.5 and bottom about 381.7, so the probes at y 114 and 380 hit the thumb, and
  // those at 111 and 383 the track around it.
  EXPECT_EQ(r.At(544, static_cast<int>(top) + 1), kVoice);
  EXPECT_EQ(r.At(544, static_cast<int>(bottom) - 1), kVoice);
  EXPECT_EQ(r.At(544, static_cast<int>(top) - 2), kColourKnobTrack);
  EXPECT_EQ(r.At(544, static_cast<int>(bottom) + 2), kColourKnobTrack);
  ASSERT_TRUE(EnsureFonts(r));
  {
    r.Draw();
    // The window now starts at LENGTH; row 17 is the third common parameter.
    EXPECT_TRUE(TextAt(r, kMono, "LENGTH", kColourAccent, kColourChip, kAlignLeft, 10, 108,
                       Overlay::RowY(0) + 3));
    EXPECT_TRUE(TextAt(r, kMono, "SUSTAIN", kColourText, ScaleColour(kVoice, 0.3f), kAlignLeft, 10,
                       108, Overlay::RowY(15) + 3));
  }

  for (int i = 0; i < 17; ++i) r.Tap(Button::Up);
  r.Draw();
  EXPECT_EQ(r.app->lock_cursor, 0);
  EXPECT_EQ(r.app->lock_scroll, 0);
}

TEST(LockOverlay, NoScrollBarForSixteenRows) {
  // 3 + 13 rows fill the window exactly, so the place of the scroll bar stays plain panel.
  Overlay r(0, 0, 3);
  r.Draw();
  EXPECT_EQ(r.At(544, 200), kColourPanel);
}

TEST(LockOverlay, KeepsItsStepWhileTheVoiceChangesAndClosesWithThePage) {
  Overlay r(4, 2);
  // R2 moves the selected voice from 4 to 5, but the overlay holds on to the step it was opened
  // for, so the edit on the P0 row must reach track 4.
  r.Tap(Button::R2);
  EXPECT_EQ(r.app->selected_voice, 5);
  EXPECT_TRUE(r.app->lock_overlay_open);
  r.Down(6);
  r.Edit(Button::Up);
  EXPECT_NE(r.track(4).steps[2].locks[0], kNoLock);
  EXPECT_EQ(r.track(5).steps[2].locks[0], kNoLock);
  r.Tap(Button::L1);
  EXPECT_TRUE(r.app->lock_overlay_open) << "the shoulders do not leave the overlay";
  r.Tap(Button::Menu);
  EXPECT_FALSE(r.app->lock_overlay_open);
  r.app->SetPage(static_cast<int>(Page::Seq));
  r.Focus(ControlKind::Step, 0, 1);
  // The overlay was last left with its cursor on row 6, so opening it again has to reset cursor
  // and scroll.
  r.Tap(Button::X);
  EXPECT_EQ(r.app->lock_cursor, 0) << "a new opening starts at the top";
  EXPECT_EQ(r.app->lock_scroll, 0);
}

}  // namespace
}  // namespace talv::testing
