/*
 * Drives the SYS page through an app rig and checks it from three sides: the controls with their
 * focus moves, the value texts that SysItemValue derives from project, settings and recorder, and
 * the drawn pixels. The two pixel helpers draw the real page first, then draw the expected text
 * through the same canvas into a buffer of their own and compare a rectangle of both. Such
 * comparisons need loaded fonts, so the tests assert HasFonts ahead of them. Tests that need an
 * app build their own rig, and change its state by taps, edits or direct writes before looking at
 * the result.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "io/file_util.h"
#include "support/app_rig.h"
#include "support/file_size_cap.h"
#include "support/focus_move.h"
#include "ui/pages.h"
#include "ui/sys_values.h"
#include "ui/widgets.h"

namespace talv::testing {
namespace {

constexpr int kSys = static_cast<int>(Page::Sys);

// The page's controls carry the item's number in `a`, so focus, lookup, label and value calls all
// take this int.
int Id(SysItem id) { return static_cast<int>(id); }

void FocusOn(AppRig& r, SysItem id) { r.Focus(ControlKind::SysItem, Id(id)); }

// The result is dereferenced at once, so some control must hold the focus before the call.
int FocusedId(AppRig& r) { return r.app->FocusedControl()->a; }

// True when the item's inside, as drawn, is exactly its chip with the label
// (and value) in the fonts, sizes, places and colours of the page.
bool ItemShows(AppRig& r, SysItem id, const std::string& value, Colour value_colour = kColourText) {
  // The real page has to be drawn before Bind below points the same canvas at the expected buffer.
  // The position is read from the control, so this proves how an item looks but not where it sits.
  r.Draw();
  const Control& c = r.app->controls[FindControl(*r.app, ControlKind::SysItem, Id(id))];
  std::vector<uint32_t> expected(r.pixels.size());
  Canvas& k = r.canvas;
  k.Bind(expected.data(), r.width, r.height, r.width);
  k.Clear(kColourChip);
  const char* label = SysItemLabel(Id(id));
  // Without a value the label is the main text, red for QUIT. With one, the label changes to dim
  // Mono and the value is set against the right edge, 8 units in.
  if (value.empty()) {
    k.DrawText(FontFace::SemiBold, label, id == SysItem::Quit ? kColourRed : kColourText, kAlignLeft,
               10.5f, c.x + 8, c.y + 4);
  } else {
    k.DrawText(FontFace::Mono, label, kColourDim, kAlignLeft, 9.5f, c.x + 8, c.y + 5);
    k.DrawText(FontFace::SemiBold, value, value_colour, kAlignRight, 10.5f, c.x + c.w - 8, c.y + 4);
  }
  // The control's box is in page units and the buffers are in pixels, hence the scale. Three units
  // are left off on each side, so the chip's border area, which the expected buffer does not
  // model, stays out of the comparison.
  const float s = k.scale();
  for (int y = static_cast<int>((c.y + 3) * s); y < static_cast<int>((c.y + c.h - 3) * s); ++y)
    for (int x = static_cast<int>((c.x + 3) * s); x < static_cast<int>((c.x + c.w - 3) * s); ++x)
      if (r.At(x, y) != expected[x + static_cast<size_t>(y) * r.width]) return false;
  return true;
}

// The same for a line of help text over the panel fill.
bool LineShows(AppRig& r, const std::string& text, Colour colour, float x, float y, float w) {
  r.Draw();
  // No scale is applied here: x, y and w index pixels directly, so page units must equal pixels in
  // the rig. Twelve rows from y and w columns from x are compared, and everything there beside the
  // text must be plain panel fill.
  std::vector<uint32_t> expected(r.pixels.size());
  Canvas& k = r.canvas;
  k.Bind(expected.data(), r.width, r.height, r.width);
  k.Clear(kColourPanel);
  k.DrawText(FontFace::Mono, text, colour, kAlignLeft, 8.5f, x, y);
  for (int row = static_cast<int>(y); row < static_cast<int>(y + 12); ++row)
    for (int col = static_cast<int>(x); col < static_cast<int>(x + w); ++col)
      if (r.At(col, row) != expected[col + static_cast<size_t>(row) * r.width]) return false;
  return true;
}

bool HasFonts(AppRig& r) {
  return !r.canvas.font(FontFace::Mono).Missing() && !r.canvas.font(FontFace::SemiBold).Missing();
}

TEST(PageSys, ItemsInTableOrderAndPlace) {
  AppRig r;
  r.app->SetPage(kSys);
  // The ids jump between groups (7 to 10, 14 to 20, 22 to 30), so a position in controls is not an
  // id: the last of the 18 controls sits at index 17 and has id 31.
  const int ids[] = {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 20, 21, 22, 30, 31};
  ASSERT_EQ(r.app->controls.size(), std::size(ids));
  for (size_t i = 0; i < std::size(ids); ++i) {
    EXPECT_EQ(r.app->controls[i].kind, ControlKind::SysItem);
    EXPECT_EQ(r.app->controls[i].a, ids[i]);
    EXPECT_FLOAT_EQ(r.app->controls[i].w, 188.0f);
    EXPECT_FLOAT_EQ(r.app->controls[i].h, 22.0f);
  }
  const Control& quit = r.app->controls.back();
  EXPECT_FLOAT_EQ(quit.x, 436.0f);
  EXPECT_FLOAT_EQ(quit.y, 240.0f);
  EXPECT_STREQ(SysItemLabel(31), "QUIT");
  EXPECT_STREQ(SysItemLabel(21), "FORMAT");
  // 9 lies in a gap between groups and 32 is past the last id; both must give an empty text, not a
  // null pointer or a neighbour's label.
  EXPECT_STREQ(SysItemLabel(9), "");
  EXPECT_STREQ(SysItemLabel(32), "");
}

Target Item(SysItem id) { return {ControlKind::SysItem, Id(id), 0}; }

class SysFocus : public ::testing::TestWithParam<MoveCase> {};

TEST_P(SysFocus, MovesToTheNeighbour) { ExpectMove(kSys, GetParam()); }

// Each case holds a description, the starting item, the button and the item that should then have
// the focus. QUIT has nothing below it, so there the focus must stay and not wrap round.
INSTANTIATE_TEST_SUITE_P(
    Items, SysFocus,
    ::testing::Values(
        MoveCase{"down the project column", Item(SysItem::Slot), Button::Down, Item(SysItem::LoadSlot)},
        MoveCase{"slot right to the nearest MIDI item", Item(SysItem::Slot), Button::Right,
                 Item(SysItem::RescanPorts)},
        MoveCase{"rescan right to format", Item(SysItem::RescanPorts), Button::Right,
                 Item(SysItem::Format)},
        MoveCase{"notes out right to the A/B layout", Item(SysItem::NotesOut), Button::Right,
                 Item(SysItem::AbButtons)},
        MoveCase{"files down across the gap", Item(SysItem::Files), Button::Down,
                 Item(SysItem::AbButtons)},
        MoveCase{"quit down stays", Item(SysItem::Quit), Button::Down, Item(SysItem::Quit)},
        MoveCase{"master up to swing", Item(SysItem::Master), Button::Up, Item(SysItem::Swing)}));

TEST(PageSys, FormatTogglesBetweenSixteenAndTwentyFourBits) {
  AppRig r;
  r.app->SetPage(kSys);
  FocusOn(r, SysItem::Slot);
  // Two taps walk from SLOT over RESCAN to FORMAT, so the toggle is tried on an item reached with
  // the cursor.
  r.Tap(Button::Right);
  r.Tap(Button::Right);
  ASSERT_EQ(FocusedId(r), Id(SysItem::Format));
  ASSERT_EQ(r.settings().record_bits, 24);
  EXPECT_EQ(SysItemValue(*r.app, Id(SysItem::Format)), "24-BIT");

  r.Tap(Button::A);
  EXPECT_EQ(r.settings().record_bits, 16);
  EXPECT_EQ(SysItemValue(*r.app, Id(SysItem::Format)), "16-BIT");
  ASSERT_TRUE(HasFonts(r));
  {
    EXPECT_TRUE(ItemShows(r, SysItem::Format, "16-BIT"));
    // The old text must no longer match, which also shows that the comparison can tell two values
    // apart.
    EXPECT_FALSE(ItemShows(r, SysItem::Format, "24-BIT"));
  }
  r.Tap(Button::A);
  EXPECT_EQ(SysItemValue(*r.app, Id(SysItem::Format)), "24-BIT");

  // Right always gives 24, Left 16.
  r.Edit(Button::Right);
  // The last tap already left 24, so an edit that merely toggled would give 16 here.
  EXPECT_EQ(r.settings().record_bits, 24);
  r.Edit(Button::Left);
  EXPECT_EQ(r.settings().record_bits, 16);
  r.Edit(Button::Right);
  EXPECT_EQ(r.settings().record_bits, 24);
}

TEST(PageSys, SlotShowsEmptyUntilSaved) {
  AppRig r;
  r.app->SetPage(kSys);
  EXPECT_EQ(SysItemValue(*r.app, Id(SysItem::Slot)), "01 (EMPTY)");
  ASSERT_TRUE(HasFonts(r));
  EXPECT_TRUE(ItemShows(r, SysItem::Slot, "01 (EMPTY)"));

  FocusOn(r, SysItem::SaveSlot);
  r.Tap(Button::A);
  EXPECT_EQ(r.app->toast_text, "SAVED TO SLOT 01");
  // The mark for an empty slot goes away as soon as the save has succeeded, without leaving the
  // page.
  EXPECT_EQ(SysItemValue(*r.app, Id(SysItem::Slot)), "01");
  ASSERT_TRUE(HasFonts(r));
  EXPECT_TRUE(ItemShows(r, SysItem::Slot, "01"));

  // The next slot has no file yet; up to 16 and no further.
  FocusOn(r, SysItem::Slot);
  r.Edit(Button::Up);
  EXPECT_EQ(SysItemValue(*r.app, Id(SysItem::Slot)), "02 (EMPTY)");
  // Only 14 slots lie between 02 and 16, so an edit of 20 runs into the upper end and must stop
  // there, not wrap to 01.
  r.Edit(Button::Up, 20);
  EXPECT_EQ(SysItemValue(*r.app, Id(SysItem::Slot)), "16 (EMPTY)");
}

struct ValueCase {
  SysItem id;
  const char* value;
};

TEST(PageSys, ValueTexts) {
  AppRig r;
  // The odd values pin the rounding: 121.4 shows as 121, and a swing of 0.625 is 62.5 %, which
  // must round up to 63.
  r.project().bpm = 121.4f;
  r.project().swing = 0.625f;
  r.project().master = 0.8f;
  r.settings().midi_in_mode = 1;
  r.settings().midi_clock_in = 1;
  r.settings().midi_clock_out = 0;
  r.settings().record_stems = 1;
  r.settings().swap_ab = 1;
  const ValueCase cases[] = {
      {SysItem::Tempo, "121"},        {SysItem::Swing, "63%"},       {SysItem::Master, "80"},
      {SysItem::Input, "CH1-8>V1-8"}, {SysItem::ClockIn, "ON"},      {SysItem::ClockOut, "OFF"},
      {SysItem::NotesOut, "OFF"},     {SysItem::RecordWav, "START"}, {SysItem::Files, "MIX+8 STEMS"},
      {SysItem::AbButtons, "SWAPPED"}, {SysItem::LoadSlot, ""},      {SysItem::Quit, ""},
  };
  // The texts are read before the page is opened: they depend on project and settings, not on the
  // controls.
  for (const ValueCase& c : cases) EXPECT_EQ(SysItemValue(*r.app, Id(c.id)), c.value);
  r.settings().midi_in_mode = 0;
  r.settings().record_stems = 0;
  r.settings().swap_ab = 0;
  EXPECT_EQ(SysItemValue(*r.app, Id(SysItem::Input)), "OMNI>SEL");
  EXPECT_EQ(SysItemValue(*r.app, Id(SysItem::Files)), "MIX ONLY");
  EXPECT_EQ(SysItemValue(*r.app, Id(SysItem::AbButtons)), "NORMAL");

  ASSERT_TRUE(HasFonts(r));
  r.app->SetPage(kSys);
  EXPECT_TRUE(ItemShows(r, SysItem::Swing, "63%"));
  EXPECT_TRUE(ItemShows(r, SysItem::Quit, ""));
  EXPECT_TRUE(ItemShows(r, SysItem::RescanPorts, ""));
}

TEST(PageSys, RecordingShowsStopInRedAndTheRunningFile) {
  AppRig r;
  r.app->SetPage(kSys);
  FocusOn(r, SysItem::RecordWav);
  r.Tap(Button::A);
  ASSERT_TRUE(r.recorder->recording.load());
  EXPECT_EQ(SysItemValue(*r.app, Id(SysItem::RecordWav)), "STOP");
  // The path is taken from the running recorder, as the file name holds a time that the test
  // cannot know beforehand.
  const std::string running = ShortFileName(r.recorder->path, 30);
  EXPECT_EQ(running.rfind("TALVIREN_", 0), 0u) << running;
  ASSERT_TRUE(HasFonts(r));
  {
    EXPECT_TRUE(ItemShows(r, SysItem::RecordWav, "STOP", kColourRed));
    EXPECT_TRUE(LineShows(r, running, kColourText, 436, 154, 190));
  }

  r.Tap(Button::A);
  ASSERT_FALSE(r.recorder->recording.load());
  EXPECT_EQ(SysItemValue(*r.app, Id(SysItem::RecordWav)), "START");
  ASSERT_TRUE(HasFonts(r));
  {
    EXPECT_TRUE(ItemShows(r, SysItem::RecordWav, "START"));
    EXPECT_TRUE(LineShows(r, running, kColourText, 436, 154, 190)) << "the last recording";
  }
}

// A recording the card ends (a write error) is not silent: a toast says it
// stopped and why, and the SYS page keeps showing the state and the file.
TEST(PageSys, ARecordingThatStopsOnItsOwnIsShown) {
  AppRig r;
  r.app->SetPage(kSys);
  FocusOn(r, SysItem::RecordWav);
  {
    // The card has room for the headers and nothing more.
    FileSizeCap cap(44);
    // A plain WAV header takes 44 bytes, so the start succeeds and the first sample data is what
    // fails to be written.
    r.Tap(Button::A);
    ASSERT_TRUE(r.recorder->recording.load());
    // The writer meets the full card at its next drain; a loaded machine
    // may hold it back for a while.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Rendering keeps feeding audio to the recorder; without it the writer would have nothing to
    // write and would not meet the limit. The deadline turns an endless wait into a failed
    // assertion.
    while (r.recorder->recording.load() && std::chrono::steady_clock::now() < give_up) {
      r.RenderBlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(r.recorder->recording.load());
  }
  // The recording flag fell without a tap, so it is this Update that has to notice the change and
  // raise the toast. The cap's scope has ended by now, which lets the later recording be written.
  r.app->Update(0.01f);
  EXPECT_EQ(r.app->toast_text, "RECORDING STOPPED - WRITE FAILED (CARD FULL?)");
  EXPECT_EQ(SysItemValue(*r.app, Id(SysItem::RecordWav)), "START");
  ASSERT_TRUE(HasFonts(r));
  // Ends the toast by hand, so that the pixel checks see the page without it.
  r.app->toast_timer = 0.0f;
  EXPECT_TRUE(LineShows(r, ShortFileName(r.recorder->path, 30), kColourText, 436, 154, 190));
  EXPECT_TRUE(LineShows(r, "STOPPED: WRITE FAILED (CARD FULL?)", kColourRed, 436, 168, 190));
  // Stopping by hand is no news.
  r.Tap(Button::A);
  r.Tap(Button::A);
  r.app->Update(0.01f);
  // The toast of the normal stop must still stand after Update, not be replaced by the message for
  // a failed one.
  EXPECT_EQ(r.app->toast_text.rfind("SAVED ", 0), 0u) << r.app->toast_text;
}

TEST(PageSys, FileNamesAreCut) {
  EXPECT_EQ(ShortFileName("/card/recordings/TALVIREN_20250101_120000.wav", 30),
            "TALVIREN_20250101_120000.wav");
  // The cut is made at 30 characters of the name without its folder, wherever that falls: 35
  // characters lose the last digit and the whole extension, with no mark for the cut.
  EXPECT_EQ(ShortFileName("/a/TALVIREN_20250101_120000_123456.wav", 30),
            "TALVIREN_20250101_120000_12345");
  EXPECT_EQ(ShortFileName("plain.wav", 30), "plain.wav");
  EXPECT_EQ(ShortFileName("", 30), "");
}

TEST(PageSys, LongPortListIsCutNotWrapped) {
  AppRig r;
  ASSERT_TRUE(HasFonts(r));
  // Three links to a character device stand in for ports.
  const std::string folder = r.base_dir + "/snd";
  ASSERT_TRUE(EnsureDirectory(folder));
  for (const char* name : {"midiC1D0", "midiC2D0", "midiC3D0"})
    std::filesystem::create_symlink("/dev/null", folder + "/" + name);
  MidiIo ports(folder, {});
  ports.Rescan();
  ASSERT_EQ(ports.device_count.load(), 3);
  const std::string status = ports.StatusText();
  // Guards the premise: a status of 26 characters or fewer would make the cut and the full text
  // the same.
  ASSERT_GT(status.size(), 26u);
  r.app->midi = &ports;
  r.app->SetPage(kSys);
  EXPECT_TRUE(LineShows(r, status.substr(0, 26), kColourGreen, 262, 62, 150));
  EXPECT_FALSE(LineShows(r, status, kColourGreen, 262, 62, 150));
  // `ports` is declared after the rig and so destroyed before it; the app must not keep pointing
  // at it.
  r.app->midi = r.midi.get();

  EXPECT_TRUE(LineShows(r, "NO MIDI DEVICE", kColourDim, 262, 62, 150));
}

TEST(PageSys, PinnedPixels) {
  AppRig r;
  r.app->SetPage(kSys);
  // These coordinates are fixed numbers, so they catch a shifted layout that ItemShows would
  // follow, since it asks the control for its place.
  r.Draw();
  EXPECT_EQ(r.At(110, 32), kColourRule);   // idle panel outlines
  EXPECT_EQ(r.At(320, 32), kColourRule);
  EXPECT_EQ(r.At(530, 450), kColourPanel);  // panel fill near the bottom
  EXPECT_EQ(r.At(200, 100), kColourChip);   // LOAD SLOT's chip, right of its label
  EXPECT_EQ(r.At(110, 83), kColourPanel);   // the gap between two items
}

}  // namespace
}  // namespace talv::testing
