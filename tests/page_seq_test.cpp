/*
 * Sets steps, tracks and engine state directly or by button, draws the SEQ page and checks grid
 * cells, pattern slots, step details, the lock list and the track panel. A change reaches the
 * pixels at the next Draw. A queued pattern is shown and edited at once, while the play position
 * still belongs to the pattern that is playing, and some checks turn on that difference. The last
 * test also compares the tempo with the rack page, SysItemValue and the engine.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/app_rig.h"
#include "support/page_probe.h"
#include "ui/sys_values.h"
#include "ui/widgets.h"

namespace talv::testing {
namespace {

// Top-left corner of grid cell (track, column).
int CellX(int column) { return 120 + 31 * column; }
int CellY(int track) { return 56 + 26 * track; }

TEST(SeqPage, GridCellsShowTheirSteps) {
  SeqPage r;
  r.Focus(ControlKind::PatternSlot, 15);  // keep the focus ring off the grid
  r.step(0, 0).on = 1;
  r.step(0, 0).velocity = 60;
  r.project().mixer[1].mute = 1;
  r.step(1, 0).on = 1;
  r.step(2, 1).locks[3] = 1000;  // a lock on a step that is off
  r.track(3).length = 4;
  Step& fancy = r.step(0, 2);
  fancy.on = 1;
  fancy.velocity = 127;
  fancy.probability = 50;
  fancy.ratchet = 3;
  // Zero is a real lock value and not the same as kNoLock, so the corner mark must appear for it.
  fancy.locks[0] = 0;
  r.rig->voice(4)->drum_kit = true;
  r.step(4, 0).on = 1;
  r.step(4, 0).note = 5;  // lanes 1 and 3
  r.Draw();

  // Brightness starts at 0.45 and gains 0.0043307086 per velocity unit: 127 gives 1.0 and 60 about
  // 0.71. The step on the muted track is drawn at 0.35 instead.
  const Colour loud = ScaleColour(kVoice, 0.45f + 127 * 0.0043307086f);
  EXPECT_EQ(r.At(CellX(0) + 2, CellY(0) + 12), ScaleColour(kVoice, 0.45f + 60 * 0.0043307086f));
  EXPECT_EQ(r.At(CellX(0) + 2, CellY(1) + 12), ScaleColour(kVoice, 0.35f)) << "muted";
  EXPECT_EQ(r.At(CellX(0) + 2, CellY(2) + 12), kColourChip) << "off, every fourth column";
  EXPECT_EQ(r.At(CellX(1) + 2, CellY(2) + 12), kColourPanel) << "off";
  EXPECT_EQ(r.At(CellX(1) + 24, CellY(2) + 3), Blend(kColourLock, kColourPanel, 0.6f));
  EXPECT_EQ(r.At(CellX(5) + 2, CellY(3) + 12), kColourBackground) << "beyond the length";

  EXPECT_EQ(r.At(CellX(2) + 24, CellY(0) + 3), kColourLock);
  EXPECT_EQ(r.At(CellX(2) + 3, CellY(0) + 19), Blend(kColourWhite, loud, 0.7f)) << "probability";
  EXPECT_EQ(r.At(CellX(2) + 15, CellY(0) + 19), loud) << "bar 50 x 0.24 wide";
  // Ratchet 3 draws white marks at offsets 2, 6 and 10, and the fourth place at 14 keeps the
  // cell's fill.
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(r.At(CellX(2) + 2 + 4 * k, CellY(0) + 2), k < 3 ? kColourWhite : loud) << k;

  const Colour drum = ScaleColour(kVoice, 0.45f + 100 * 0.0043307086f);
  // Mask 5 is binary 101, so lanes 0 and 2 are darkened and lanes 1 and 3 keep the fill. The
  // step's velocity is still the default of 100, which sets the expected brightness.
  for (int lane = 0; lane < 4; ++lane) {
    const Colour want = lane == 0 || lane == 2 ? Blend(kColourBackground, drum, 0.75f) : drum;
    EXPECT_EQ(r.At(static_cast<int>(CellX(0) + 4 + 6.3f * lane), CellY(4) + 12), want) << lane;
  }
  ASSERT_TRUE(EnsureFonts(r));
  {
    r.Draw();
    EXPECT_TRUE(TextAt(r, kMono, "C4", kColourBackground,
                       ScaleColour(kVoice, 0.45f + 60 * 0.0043307086f), kAlignCentre, 7.5f,
                       CellX(0) + 14, CellY(0) + 6));
  }
}

TEST(SeqPage, PlayheadOnlyInThePlayingPattern) {
  SeqPage r;
  r.Focus(ControlKind::PatternSlot, 15);
  r.engine().playing.store(true);
  r.engine().track_step[5].store(2);
  r.Draw();
  // The playhead stands one unit left of its cell: 120 + 62 - 1 = 181 for step 2. The same place
  // beside column 3 must stay background.
  EXPECT_EQ(r.At(CellX(2) - 1, CellY(5) + 11), kColourWhite);
  EXPECT_EQ(r.At(CellX(3) - 1, CellY(5) + 11), kColourBackground);

  r.engine().queued_pattern.store(1);  // the grid now shows and edits pattern 2
  r.Draw();
  EXPECT_EQ(r.At(CellX(2) - 1, CellY(5) + 11), kColourBackground);
}

TEST(SeqPage, PatternRowCountsStepsWithinTheLengthOnly) {
  SeqPage r;
  ASSERT_TRUE(EnsureFonts(r));
  r.project().patterns[1].tracks[0].steps[20].on = 1;  // beyond the 16 steps
  r.project().patterns[2].tracks[7].steps[3].on = 1;
  r.engine().queued_pattern.store(4);
  r.app->time = 0.1f;
  r.Draw();
  // Slot labels are centred 31 apart from x 134. Slot 02 stays dim because its one active step
  // lies past the track's end, while slot 03 turns bright through a step on the last track.
  EXPECT_TRUE(TextAt(r, kMono, "01", kColourBackground, kColourAccent, kAlignCentre, 9, 134, 35));
  EXPECT_TRUE(TextAt(r, kMono, "02", kColourDim, kColourChip, kAlignCentre, 9, 165, 35));
  EXPECT_TRUE(TextAt(r, kMono, "03", kColourText, kColourChip, kAlignCentre, 9, 196, 35));
  EXPECT_EQ(r.At(246, 41), ScaleColour(kColourAccent, 0.6f)) << "queued, blinking on";
  // Setting the time by hand picks the phase of the blink: lit at 0.1, dark at 0.3.
  r.app->time = 0.3f;
  r.Draw();
  EXPECT_EQ(r.At(246, 41), kColourChip) << "queued, blinking off";
  // With a 64-step track all four page marks show, and the line beside them
  // stays whole.
  r.project().patterns[4].tracks[0].length = 64;
  r.Draw();
  EXPECT_TRUE(TextAt(r, kMono, "EDITING PAT 05 (QUEUED)", kColourDim, kColourBackground, kAlignLeft,
                     9, 148, 268));
  // 64 steps make four pages of 16, with marks 12 apart from x 100 to 136. The text beside them
  // starts at 148.
  EXPECT_EQ(r.At(100, 273), kColourAccent);
  for (int k = 1; k < 4; ++k) EXPECT_EQ(r.At(100 + 12 * k, 273), kColourKnobTrack) << k;
}

TEST(SeqPage, DetailFollowsTheGridAndItsFieldsEditThatStep) {
  SeqPage r;
  ASSERT_TRUE(EnsureFonts(r));
  r.track(0).length = 32;
  // Column 15 is the last one of the first page, so Right turns the page and lands on step 16.
  // Four more presses reach step 20.
  r.Focus(ControlKind::Step, 0, 15);
  r.Tap(Button::Right);
  EXPECT_EQ(r.app->step_page, 1);
  for (int i = 0; i < 4; ++i) r.Tap(Button::Right);
  r.Draw();
  EXPECT_EQ(r.app->seq_detail_step, 20);
  EXPECT_TRUE(
      TextAt(r, kSemiBold, "STEP 21  V1 TEST", kColourText, kColourPanel, kAlignLeft, 12, 16, 292));
  EXPECT_TRUE(
      TextAt(r, kMono, "STEPS 17-32", kColourDim, kColourBackground, kAlignLeft, 9, 12, 268));
  EXPECT_EQ(r.At(100, 272), kColourKnobTrack) << "page 1 lies within the track";
  EXPECT_EQ(r.At(112, 272), kColourAccent) << "the shown page";

  r.Focus(ControlKind::StepField, kStepFieldVelocity);
  r.Edit(Button::Up);
  EXPECT_EQ(r.step(0, 20).velocity, 101);
  // Steps 4 and 20 share a column on different pages, so an edit that ignored the page would show
  // up here.
  EXPECT_EQ(r.step(0, 4).velocity, 100);
  r.Draw();
  EXPECT_TRUE(TextAt(r, kSemiBold, "101", kColourText, kColourChip, kAlignCentre, 13, 107, 331));
  EXPECT_TRUE(TextAt(r, kMono, "VEL", kColourDim, kColourChip, kAlignCentre, 8, 107, 318));
}

TEST(SeqPage, StepFieldTexts) {
  const struct {
    bool drum;
    int field;
    void (*set)(Step&);
    const char* text;
  } cases[] = {
      {false, kStepFieldLength, [](Step& s) { s.length = 6; }, "1.5"},
      {false, kStepFieldLength, [](Step& s) { s.length = 5; }, "1.2"},
      {false, kStepFieldLength, [](Step& s) { s.length = 4; }, "1"},
      {false, kStepFieldNote, [](Step& s) { s.note = 61; }, "C#4"},
      {true, kStepFieldNote, [](Step& s) { s.note = 5; }, "KH"},
      {true, kStepFieldNote, [](Step& s) { s.note = 0; }, "-"},
      {false, kStepFieldProbability, [](Step& s) { s.probability = 50; }, "50%"},
      {false, kStepFieldRatchet, [](Step& s) { s.ratchet = 2; }, "2x"},
      {false, kStepFieldMicro, [](Step& s) { s.micro = -3; }, "-3"},
      {false, kStepFieldMicro, [](Step& s) { s.micro = 0; }, "+0"},
  };
  for (const auto& c : cases) {
    SeqPage r;
    ASSERT_TRUE(EnsureFonts(r));
    r.rig->voice(0)->drum_kit = c.drum;
    c.set(r.step(0, 0));
    r.Draw();
    // Field k is centred at 45 + 62 x k. Lengths show one decimal at most: 5 quarter steps are
    // 1.25 and read 1.2, while 4 read 1. On a drum voice, mask 5 gives two letters for its two set
    // lanes.
    EXPECT_TRUE(TextAt(r, kSemiBold, c.text, kColourText, kColourChip, kAlignCentre, 13,
                       45 + 62 * c.field, 331))
        << c.text;
  }
}

TEST(SeqPage, LockListShowsAtMostEight) {
  SeqPage r;
  ASSERT_TRUE(EnsureFonts(r));
  r.Draw();
  EXPECT_TRUE(TextAt(r, kMono, "NONE - PRESS X ON A STEP TO LOCK ANY PARAMETER", kColourKnobTrack,
                     kColourPanel, kAlignLeft, 9, 16, 378));
  // Nine locks are one more than the list holds: two columns at x 16 and 206, with rows from y 376
  // to 418. P8 would need a further row at 432.
  for (int p = 0; p < 9; ++p) r.step(0, 0).locks[p] = MakeLock(0.25f);
  r.Draw();
  EXPECT_TRUE(TextAt(r, kMono, "P0", kColourLock, kColourPanel, kAlignLeft, 9, 16, 376));
  EXPECT_TRUE(TextAt(r, kMono, "25", kColourText, kColourPanel, kAlignRight, 9, 192, 376));
  EXPECT_TRUE(TextAt(r, kMono, "P7", kColourLock, kColourPanel, kAlignLeft, 9, 206, 418));
  EXPECT_TRUE(Uniform(r, 16, 432, 390, 446, kColourPanel)) << "no ninth entry";
}

// A value of the track panel, right-aligned in its chip.
::testing::AssertionResult TrackValueAt(SeqPage& r, const std::string& text, Colour colour, float x,
                                        float y) {
  return TextAt(r, kSemiBold, text, colour, kColourChip, kAlignRight, 12, x, y);
}

TEST(SeqPage, TrackPanelAndLiveRecording) {
  SeqPage r;
  ASSERT_TRUE(EnsureFonts(r));
  // The speed is stored as an index, not as a factor: 3 reads 2X.
  r.track(0).speed = 3;
  r.Draw();
  EXPECT_TRUE(TextAt(r, kSemiBold, "TRACK 1", kColourText, kColourPanel, kAlignLeft, 12, 416, 292));
  EXPECT_TRUE(TrackValueAt(r, "16", kColourText, 510, 319));
  EXPECT_TRUE(TrackValueAt(r, "2X", kColourText, 622, 319));
  EXPECT_TRUE(TrackValueAt(r, "120", kColourText, 510, 353));
  EXPECT_TRUE(TrackValueAt(r, "50%", kColourText, 622, 353));
  EXPECT_TRUE(TrackValueAt(r, "OFF", kColourDim, 510, 387));
  EXPECT_TRUE(TextAt(r, kSemiBold, "PASTE", kColourText, kColourChip, kAlignCentre, 10, 575, 423));

  r.engine().live_record.store(true);
  r.Draw();
  EXPECT_TRUE(TrackValueAt(r, "ARMED", kColourLock, 510, 387));
  EXPECT_TRUE(TextAt(r, kSemiBold, "LIVE REC ARMED", kColourLock, kColourBackground, kAlignRight,
                     10, 620, 267));
  // Arming alone reads ARMED; the header says LIVE RECORDING once the transport runs as well.
  r.engine().playing.store(true);
  r.Draw();
  EXPECT_TRUE(TextAt(r, kSemiBold, "LIVE RECORDING", kColourLock, kColourBackground, kAlignRight,
                     10, 620, 267));
}

// A file may hold any finite tempo and keeps it; every page shows the tempo
// the engine plays for it, never a number across the panel.
TEST(SeqPage, TempoShownIsTheTempoPlayed) {
  // Pairs a stored tempo with the one played. The limits are 20 and 300, so 301 plays at 300 and 5
  // at 20. 97.4 lies between them and plays unchanged, though the pages show a whole number.
  const struct {
    float stored, played;
    const char* shown;
  } cases[] = {{1e38f, 300.0f, "300"}, {301.0f, 300.0f, "300"}, {5.0f, 20.0f, "20"},
               {-1e30f, 20.0f, "20"},  {97.4f, 97.4f, "97"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    SeqPage r;
    ASSERT_TRUE(EnsureFonts(r));
    r.project().bpm = c.stored;
    r.Draw();
    EXPECT_TRUE(TrackValueAt(r, c.shown, kColourText, 510, 353));
    EXPECT_EQ(SysItemValue(*r.app, static_cast<int>(SysItem::Tempo)), c.shown);
    r.app->SetPage(static_cast<int>(Page::Rack));
    r.Draw();
    EXPECT_TRUE(TextAt(r, kMono, std::string(c.shown) + " BPM  SWING 50%  STOPPED", kColourDim,
                       kColourPanel, kAlignLeft, 10, 108, 336));
    // The engine's tempo is read after a block has run. The stored value is checked last, because
    // neither drawing nor playing may write the limited tempo back into the project.
    r.RenderBlock();
    EXPECT_EQ(r.engine().tempo, c.played);
    EXPECT_EQ(r.project().bpm, c.stored);
  }
}

}  // namespace
}  // namespace talv::testing
