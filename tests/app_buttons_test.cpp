/*
 * Feeds button presses, releases and frame times to the app in a test rig and checks the page,
 * cursor, dialog, toast and engine events that follow. A acts when it is let go, and only if
 * nothing has used up the press in the meantime. SELECT and A also change what other buttons do
 * while they are held. Drain empties the event queue, so a test calls it first to see the events
 * of one action alone.
 */
#include <gtest/gtest.h>

#include "io/file_util.h"
#include "support/app_rig.h"

namespace talv::testing {
namespace {

constexpr int kAmpEnvelope = 9;  // first common parameter of a nine-parameter test engine

TEST(AppButtons, AAloneActivatesOnceOnRelease) {
  AppRig r;
  r.Press(Button::A);
  EXPECT_EQ(r.app->page, static_cast<int>(Page::Rack));
  r.Release(Button::A);
  EXPECT_EQ(r.app->page, static_cast<int>(Page::Voice));
}

TEST(AppButtons, AWithADirectionEditsAndItsReleaseActivatesNothing) {
  AppRig r;
  r.app->SetPage(static_cast<int>(Page::Voice));
  r.Focus(ControlKind::Param, kAmpEnvelope);
  float& env = r.project().voices[0].params[kAmpEnvelope];
  env = 0.0f;
  r.Press(Button::A);
  // Two labels lie at 0 and 1, so a single step crosses the whole range.
  r.Tap(Button::Up);
  EXPECT_EQ(env, 1.0f);
  r.Release(Button::A);
  EXPECT_EQ(env, 1.0f) << "a click would have wrapped the choice back to its first label";
}

TEST(AppButtons, APressUsedUpByAPageChangeFiresNothingOnTheNewPage) {
  AppRig r;
  r.app->SetPage(static_cast<int>(Page::Sys));
  // The SYS cursor is parked on the save item first. If the release of A leaked through the page
  // change, it would write slot 0 and raise a toast, which the checks at the end would catch.
  r.Focus(ControlKind::SysItem, static_cast<int>(SysItem::SaveSlot));
  r.app->SetPage(static_cast<int>(Page::Fx));
  r.Press(Button::A);
  r.Tap(Button::R1);
  ASSERT_EQ(r.app->page, static_cast<int>(Page::Sys));
  r.Release(Button::A);
  EXPECT_FALSE(FileExists(r.app->SlotPath(0)));
  EXPECT_TRUE(r.app->toast_text.empty());
}

TEST(AppButtons, SwappedLayoutTurnsBIntoAAndBack) {
  AppRig r;
  r.settings().swap_ab = 1;
  // Physical B holds the logical A: it opens the focused tile on release.
  r.app->OnButton(static_cast<int>(Button::B), 1);
  // OnButton takes the physical code, while held is indexed by the logical button that code was
  // mapped to.
  EXPECT_TRUE(r.app->held[static_cast<int>(Button::A)]);
  r.app->OnButton(static_cast<int>(Button::B), 0);
  EXPECT_EQ(r.app->page, static_cast<int>(Page::Voice));
  // Physical A goes back.
  r.app->OnButton(static_cast<int>(Button::A), 1);
  r.app->OnButton(static_cast<int>(Button::A), 0);
  EXPECT_EQ(r.app->page, static_cast<int>(Page::Rack));
}

TEST(AppButtons, ChangingTheLayoutWhileAIsHeldReleasesA) {
  AppRig r;
  r.app->OnButton(static_cast<int>(Button::A), 1);
  r.settings().swap_ab = 1;
  // The release has to reach the button the press was mapped to. Mapped by the new layout it would
  // let go of B, and A would stay held.
  r.app->OnButton(static_cast<int>(Button::A), 0);
  EXPECT_FALSE(r.app->held[static_cast<int>(Button::A)]);
  EXPECT_FALSE(r.app->held[static_cast<int>(Button::B)]);
  EXPECT_EQ(r.app->page, static_cast<int>(Page::Voice)) << "the release still activates";
  // Directions move the cursor again instead of editing.
  r.Tap(Button::Down);
  EXPECT_EQ(r.app->cursor[static_cast<int>(Page::Voice)], 6);
}

// One set of repeat timings, in the unit Update takes: the delay before the first repeat and the
// gap between later ones. Both are shorter while A is held.
struct RepeatCase {
  bool a_held;
  float first;
  float interval;
};

class AppRepeat : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(AppRepeat, TempoRepeatsAfterTheFirstDelayThenAtTheInterval) {
  const RepeatCase c = GetParam();
  AppRig r;
  if (c.a_held) r.Press(Button::A);
  r.Press(Button::Select);
  r.Press(Button::Up);
  EXPECT_EQ(r.project().bpm, 121.0f);
  // Each limit is probed 0.002 before and 0.002 after. With A free the repeats fall due at 0.405,
  // 0.490, 0.575 and 0.660; the updates reach 0.403, 0.407, 0.488, 0.492 and 0.662, which gives
  // 121, 122, 122, 123 and, with two repeats in the last update, 125.
  r.app->Update(c.first - 0.002f);
  EXPECT_EQ(r.project().bpm, 121.0f);
  r.app->Update(0.004f);
  EXPECT_EQ(r.project().bpm, 122.0f);
  r.app->Update(c.interval - 0.004f);
  EXPECT_EQ(r.project().bpm, 122.0f);
  r.app->Update(0.004f);
  EXPECT_EQ(r.project().bpm, 123.0f);
  // One long frame can carry several repeats.
  r.app->Update(2.0f * c.interval);
  EXPECT_EQ(r.project().bpm, 125.0f);
}

// GoogleTest finds this by argument-dependent lookup and names the case with it in place of a dump
// of its bytes.
void PrintTo(const RepeatCase& c, std::ostream* os) { *os << (c.a_held ? "A held" : "A free"); }

INSTANTIATE_TEST_SUITE_P(Timing, AppRepeat,
                         ::testing::Values(RepeatCase{false, 0.405f, 0.085f},
                                           RepeatCase{true, 0.365f, 0.045f}));

TEST(AppButtons, HeldTempoStopsAtItsLimit) {
  AppRig r;
  r.project().bpm = 298.0f;
  r.Press(Button::Select);
  r.Press(Button::Up);
  // The press gives 299 and the first repeat 300. The updates add up to 1.0, time for several more
  // repeats, and the Down below must still read 299 at once, so nothing may pile up beyond the
  // limit.
  for (int i = 0; i < 20; ++i) r.app->Update(0.05f);
  EXPECT_EQ(r.project().bpm, 300.0f);
  r.Release(Button::Up);
  r.Press(Button::Down);
  EXPECT_EQ(r.project().bpm, 299.0f);
}

TEST(AppButtons, OnlyAAndBActWhileTheDialogIsOpen) {
  AppRig r;
  r.app->OpenConfirm("QUIT TALVIREN? (PROJECT IS AUTOSAVED)", [&r] { r.app->ConfirmQuit(); });
  r.Drain();
  const int cursor = r.app->cursor[0];
  for (Button b : {Button::Up, Button::Right, Button::X, Button::Y, Button::Start, Button::L1,
                   Button::R1, Button::L2, Button::R2, Button::Menu})
    r.Tap(b);
  // Held well past the first repeat delay, so a repeat that got by the dialog would show as well.
  r.Press(Button::Down);
  r.app->Update(1.0f);
  r.Release(Button::Down);
  EXPECT_TRUE(r.Drain().empty());
  EXPECT_EQ(r.app->page, static_cast<int>(Page::Rack));
  EXPECT_EQ(r.app->cursor[0], cursor);
  EXPECT_EQ(r.app->selected_voice, 0);
  EXPECT_FALSE(r.app->dialog_text.empty());
  r.Tap(Button::B);
  EXPECT_TRUE(r.app->dialog_text.empty());
  EXPECT_FALSE(r.app->quit);
  r.Tap(Button::A);
  EXPECT_FALSE(r.app->quit) << "B dropped the action";
}

TEST(AppButtons, PagesCycleWithTheShouldersAndMenu) {
  AppRig r;
  r.Tap(Button::L1);
  EXPECT_EQ(r.app->page, static_cast<int>(Page::Sys));
  r.Tap(Button::R1);
  EXPECT_EQ(r.app->page, static_cast<int>(Page::Rack));
  r.Tap(Button::Menu);
  EXPECT_EQ(r.app->page, static_cast<int>(Page::Sys));
  r.Tap(Button::Menu);
  EXPECT_EQ(r.app->page, static_cast<int>(Page::Rack));
  // B on SYS leads to RACK, not back to the page MENU was pressed on.
  r.app->SetPage(static_cast<int>(Page::Mix));
  r.Tap(Button::Menu);
  EXPECT_EQ(r.app->page, static_cast<int>(Page::Sys));
  r.Tap(Button::B);
  EXPECT_EQ(r.app->page, static_cast<int>(Page::Rack));
}

TEST(AppButtons, VoiceSelectionWrapsAndReachesTheEngine) {
  AppRig r;
  r.Tap(Button::L2);
  // Voices run 0..7, so one step back from 0 wraps to 7. The engine's copy and the rack highlight
  // have to move along with the app's own selection.
  EXPECT_EQ(r.app->selected_voice, 7);
  EXPECT_EQ(r.engine().selected_voice.load(), 7);
  EXPECT_EQ(r.app->rack_focus, 7);
  r.Tap(Button::R2);
  EXPECT_EQ(r.app->selected_voice, 0);
  r.Press(Button::Select);
  r.Tap(Button::L1);
  EXPECT_EQ(r.app->selected_voice, 7);
  EXPECT_EQ(r.app->page, static_cast<int>(Page::Rack)) << "SELECT+L1 changes the voice, not the page";
}

TEST(AppButtons, AuditionSoundsWhileYIsHeld) {
  AppRig r;
  // A release without a press before it has no note to end and must queue nothing.
  r.Release(Button::Y);
  EXPECT_TRUE(r.Drain().empty());
  r.Tap(Button::Right);
  r.Tap(Button::Right);
  r.Tap(Button::Right);
  r.Press(Button::Y);
  auto events = r.Drain();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, EngineEventType::NoteOn);
  EXPECT_EQ(events[0].voice, 3);
  EXPECT_EQ(events[0].a, 60);
  EXPECT_EQ(events[0].b, 110);
  r.Release(Button::Y);
  events = r.Drain();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, EngineEventType::NoteOff);
  EXPECT_EQ(events[0].voice, 3);
}

TEST(AppButtons, SelectCombinations) {
  AppRig r;
  // SELECT stays down until its release below, so each A, Y and B in between is read as a
  // combination.
  r.Press(Button::Select);
  r.Press(Button::A);
  EXPECT_TRUE(r.engine().live_record.load());
  EXPECT_EQ(r.app->toast_text, "LIVE REC ARMED");
  r.Release(Button::A);
  EXPECT_EQ(r.app->page, static_cast<int>(Page::Rack)) << "the combination used up the A press";
  r.Tap(Button::A);
  EXPECT_FALSE(r.engine().live_record.load());
  EXPECT_EQ(r.app->toast_text, "LIVE REC OFF");
  r.Drain();
  r.Tap(Button::Y);
  auto events = r.Drain();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, EngineEventType::AllNotesOff);
  EXPECT_EQ(r.app->toast_text, "ALL NOTES OFF");
  r.Tap(Button::B);
  EXPECT_TRUE(FileExists(r.app->SlotPath(0)));
  r.Release(Button::Select);

  // On a grid step SELECT+Y clears that step's locks.
  r.app->SetPage(static_cast<int>(Page::Seq));
  r.Focus(ControlKind::Step, 2, 5);
  r.track(2).steps[5].locks[3] = 1234;
  r.Press(Button::Select);
  r.Tap(Button::Y);
  EXPECT_EQ(r.track(2).steps[5].locks[3], kNoLock);
  EXPECT_EQ(r.app->toast_text, "STEP LOCKS CLEARED");
}

TEST(AppButtons, CodesOutsideTheTableAreIgnored) {
  AppRig r;
  // held is indexed by button code, so a code outside the table has to be dropped before any
  // lookup, for releases as well as presses.
  r.app->OnButton(15, 1);
  r.app->OnButton(-1, 1);
  r.app->OnButton(99, 0);
  EXPECT_TRUE(r.Drain().empty());
  EXPECT_EQ(r.app->page, static_cast<int>(Page::Rack));
}

}  // namespace
}  // namespace talv::testing
