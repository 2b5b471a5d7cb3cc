/*
 * Checks where the cursor lands after a direction button, a voice change or a page change. The
 * first part runs the search on hand-made boxes, and the rest uses the real SEQ and RACK pages.
 * There the cursor is tied to other state: grid rows select voices, the grid's edge columns can
 * turn the step page, and the rack cursor follows the highlight.
 */
#include <gtest/gtest.h>

#include "support/app_rig.h"

namespace talv::testing {
namespace {

Control Box(float x, float y, float w = 20.0f, float h = 20.0f) {
  return {x, y, w, h, ControlKind::MixerCell, 0, 0};
}

// The spatial search alone, on a hand-made list (MIX page: no paging rules).
struct SearchCase {
  const char* what;
  std::vector<Control> others;
  int dx, dy;
  int expected;  // index into the list with the focused box at 0; 0 = stays
};

class AppSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(AppSearch, PicksTheNearestInTheDirection) {
  const SearchCase& c = GetParam();
  AppRig r;
  // The page is set directly and its control list replaced, so MoveCursor searches these boxes and
  // not the controls the page would build.
  r.app->page = static_cast<int>(Page::Mix);
  r.app->controls = {Box(100, 100)};
  for (const Control& k : c.others) r.app->controls.push_back(k);
  r.app->cursor[r.app->page] = 0;
  r.app->MoveCursor(c.dx, c.dy);
  EXPECT_EQ(r.app->cursor[r.app->page], c.expected) << c.what;
}

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.what; }

// In the shared edge case the first box starts 20 lower, exactly the height of the focused one, so
// their rows only touch and the farther box in line wins. In the first case the two boxes lie 5
// above and 5 below the row, an even match that list order settles.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppSearch,
    ::testing::Values(
        SearchCase{"equal scores: the earlier control wins",
                   {Box(140, 105), Box(140, 95)}, 1, 0, 1},
        SearchCase{"a shared edge is no overlap", {Box(130, 120), Box(170, 100)}, 1, 0, 2},
        SearchCase{"overlap beats a nearer diagonal", {Box(125, 125), Box(160, 100)}, 1, 0, 2},
        SearchCase{"two units ahead do not count", {Box(102, 100)}, 1, 0, 0},
        SearchCase{"nothing to the left: the cursor stays", {Box(140, 100)}, -1, 0, 0},
        SearchCase{"vertical moves use the columns", {Box(100, 160), Box(140, 130)}, 0, 1, 1}));

TEST(AppCursor, RightPagesOnlyWhenTheTrackReachesTheNextPage) {
  SeqPage r;
  r.Focus(ControlKind::Step, 0, 15);
  r.Tap(Button::Right);
  EXPECT_EQ(r.app->step_page, 0);

  // Sixteen steps fill a page, so a length of 17 is the shortest that puts a step on page 1. The b
  // of a grid control counts columns within the page: step 16 is page 1, column 0.
  r.track(0).length = 17;
  r.Focus(ControlKind::Step, 0, 15);
  r.Tap(Button::Right);
  EXPECT_EQ(r.app->step_page, 1);
  const Control* f = r.app->FocusedControl();
  EXPECT_EQ(f->a, 0);
  EXPECT_EQ(f->b, 0);
  r.Tap(Button::Left);
  EXPECT_EQ(r.app->step_page, 0);
  EXPECT_EQ(r.app->FocusedControl()->b, 15);
}

TEST(AppCursor, LeftOfTheFirstColumnOnTheFirstPageIsAnOrdinaryMove) {
  SeqPage r;
  r.Focus(ControlKind::Step, 4, 0);
  r.Tap(Button::Left);
  EXPECT_EQ(r.app->step_page, 0);
  // Nothing of the grid lies further left; the nearest control that does is
  // a step field below.
  EXPECT_EQ(r.app->FocusedControl()->kind, ControlKind::StepField);
}

TEST(AppCursor, GridRowsSelectTheirVoice) {
  SeqPage r;
  r.Focus(ControlKind::Step, 0, 7);
  r.Tap(Button::Down);
  EXPECT_EQ(r.app->selected_voice, 1);
  EXPECT_EQ(r.engine().selected_voice.load(), 1);
  EXPECT_EQ(r.app->rack_focus, 0) << "the grid leaves the rack highlight alone";
  // L2/R2 keep the column on the new row.
  r.Tap(Button::R2);
  const Control* f = r.app->FocusedControl();
  EXPECT_EQ(f->a, 2);
  EXPECT_EQ(f->b, 7);
}

TEST(AppCursor, FirstSeqVisitLandsOnTheSelectedVoicesFirstStep) {
  AppRig r;
  r.app->SelectVoice(3);
  r.app->SetPage(static_cast<int>(Page::Seq));
  const Control* f = r.app->FocusedControl();
  EXPECT_EQ(f->kind, ControlKind::Step);
  EXPECT_EQ(f->a, 3);
  EXPECT_EQ(f->b, 0);
  r.Tap(Button::Right);
  r.app->SetPage(static_cast<int>(Page::Rack));
  r.app->SetPage(static_cast<int>(Page::Seq));
  EXPECT_EQ(r.app->FocusedControl()->b, 1) << "later visits keep the cursor";
}

TEST(AppCursor, RackCursorFollowsTheHighlight) {
  AppRig r;
  r.Tap(Button::Down);
  EXPECT_EQ(r.app->rack_focus, 5);
  // Down had moved the highlight to 5; after SelectVoice and a rebuild the cursor has to sit on
  // tile 2.
  r.app->SelectVoice(2);
  r.app->RebuildControls();
  EXPECT_EQ(r.app->FocusedControl()->a, 2);
}

}  // namespace
}  // namespace talv::testing
