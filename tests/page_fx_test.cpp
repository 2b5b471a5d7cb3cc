#include <gtest/gtest.h>

#include "support/app_rig.h"
#include "support/focus_move.h"
#include "ui/fx_pictures.h"
#include "ui/send_colours.h"
#include "ui/widgets.h"

namespace talv::testing {
namespace {

constexpr int kFx = static_cast<int>(Page::Fx);
constexpr int kFreeze = 10;

int CountColour(const AppRig& r, int x0, int y0, int x1, int y1, Colour colour) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += r.At(x, y) == colour ? 1 : 0;
  return n;
}

class FxFocus : public ::testing::TestWithParam<MoveCase> {};

TEST_P(FxFocus, MovesToTheNeighbour) { ExpectMove(kFx, GetParam()); }

constexpr ControlKind kParam = ControlKind::FxParam;
constexpr ControlKind kReturn = ControlKind::MixerCell;

INSTANTIATE_TEST_SUITE_P(
    Knobs, FxFocus,
    ::testing::Values(
        MoveCase{"along the first row", {kParam, 0, 0}, Button::Right, {kParam, 0, 1}},
        MoveCase{"send A's last column to send B", {kParam, 0, 3}, Button::Right, {kParam, 1, 0}},
        MoveCase{"send B's second column to send C", {kParam, 1, 1}, Button::Right, {kParam, 2, 0}},
        MoveCase{"down a column", {kParam, 0, 1}, Button::Down, {kParam, 0, 5}},
        MoveCase{"send A's last row to its return", {kParam, 0, 9}, Button::Down, {kReturn, 8, 0}},
        MoveCase{"WOW down to return B", {kParam, 1, 4}, Button::Down, {kReturn, 8, 1}},
        MoveCase{"return B right to return C", {kReturn, 8, 1}, Button::Right, {kReturn, 8, 2}},
        MoveCase{"return C up to INPUT", {kReturn, 8, 2}, Button::Up, {kParam, 2, 3}},
        MoveCase{"send C left to send B", {kParam, 2, 2}, Button::Left, {kParam, 1, 3}}));

TEST(PageFx, LayoutFollowsTheEffectTables) {
  AppRig r;
  r.app->SetPage(kFx);
  ASSERT_EQ(r.app->controls.size(), 12u + 1 + 5 + 1 + 4 + 1);
  const Control& qual = r.app->controls[11];
  EXPECT_EQ(qual.kind, kParam);
  EXPECT_EQ(qual.b, 11);
  EXPECT_FLOAT_EQ(qual.x, 14.0f + 73.0f * 3);
  EXPECT_FLOAT_EQ(qual.y, 162.0f + 64.0f * 2);
  const Control& ret_b = r.app->controls[18];
  EXPECT_EQ(ret_b.kind, kReturn);
  EXPECT_EQ(ret_b.b, 1);
  EXPECT_FLOAT_EQ(ret_b.x, 318.0f);
  EXPECT_FLOAT_EQ(ret_b.w, 146.0f);
}

TEST(PageFx, FrozenShowsOnceTheAudioThreadAppliedFreeze) {
  AppRig r;
  ASSERT_FALSE(r.canvas.font(FontFace::SemiBold).Missing());
  r.app->SetPage(kFx);
  // "FROZEN" right-aligned at (292, 80), white, in the grain box.
  auto frozen_ink = [&r] { return CountColour(r, 230, 78, 294, 96, kColourWhite); };
  r.Draw();
  EXPECT_EQ(frozen_ink(), 0);

  r.Focus(kParam, 0, kFreeze);
  r.Tap(Button::A);  // a choice knob steps to its next label
  ASSERT_EQ(r.project().fx.granular[kFreeze], 1.0f);
  r.Draw();
  EXPECT_EQ(frozen_ink(), 0) << "not applied before the next block";
  r.RenderBlock();
  r.Draw();
  EXPECT_GT(frozen_ink(), 0);

  r.Tap(Button::A);
  r.RenderBlock();
  r.Draw();
  EXPECT_EQ(frozen_ink(), 0);
}

TEST(PageFx, GrainCountFollowsDensity) {
  EXPECT_EQ(GrainCount(0.0f), 6);
  EXPECT_EQ(GrainCount(0.5f), 26);
  EXPECT_EQ(GrainCount(1.0f), 46);
  // Every grain starts inside the box's rows and columns, whatever the hash.
  for (uint32_t seed : {0u, 1u, 0x9E3779B1u, 0xFFFFFFFFu})
    for (int k = 0; k < 46; ++k) {
      const GrainLine g = GrainAt(k, seed, 1.0f, 1.0f);
      EXPECT_GE(g.y, 84.0f);
      EXPECT_LT(g.y, 146.0f);
      EXPECT_GE(g.x0, 22.0f);
      EXPECT_LE(g.x0, 284.0f);
      EXPECT_FLOAT_EQ(g.x1 - g.x0, 30.0f);
    }
  // The picture changes (10 x DENSITY + 2) times a second.
  EXPECT_EQ(GrainSeed(0.0f, 0.49f), GrainSeed(0.0f, 0.01f));
  EXPECT_NE(GrainSeed(0.0f, 0.51f), GrainSeed(0.0f, 0.49f));
  EXPECT_NE(GrainSeed(1.0f, 0.09f), GrainSeed(1.0f, 0.01f));
}

TEST(PageFx, EchoTapsFallByTheFeedback) {
  EchoTap taps[32];
  const float eighth = 5.0f / 13.0f;  // TIME "1/8": half a beat, 14 units apart
  ASSERT_EQ(EchoTaps(eighth, 0.0f, taps, 32), 3) << "1, 0.25, 0.0625";
  EXPECT_FLOAT_EQ(taps[0].height, 1.0f);
  EXPECT_FLOAT_EQ(taps[1].height, 0.25f);
  EXPECT_FLOAT_EQ(taps[2].height, 0.0625f);
  EXPECT_FLOAT_EQ(taps[1].x - taps[0].x, 14.0f);
  // A whole bar spaces the taps by the largest gap, 60, until x 454.
  ASSERT_EQ(EchoTaps(1.0f, 1.0f, taps, 32), 3);
  EXPECT_FLOAT_EQ(taps[2].x, 446.0f);
  // The shortest division spaces them by the smallest, 6.
  const int n = EchoTaps(0.0f, 1.0f, taps, 32);
  ASSERT_GE(n, 2);
  EXPECT_FLOAT_EQ(taps[1].x - taps[0].x, 6.0f);
  EXPECT_GT(taps[n - 1].height, 0.04f);
  EXPECT_LT(taps[n - 1].x, 454.0f);
}

TEST(PageFx, NoGrainRunsThroughTheFrozenLabel) {
  AppRig r;
  ASSERT_FALSE(r.canvas.font(FontFace::SemiBold).Missing());
  r.app->SetPage(kFx);
  r.project().fx.granular[kFreeze] = 1.0f;
  r.project().fx.granular[3] = 1.0f;  // DENSITY: 46 grains
  r.RenderBlock();
  // A moment when a grain crosses the label's line, right of x 250.
  const float position = r.project().fx.granular[0], size = r.project().fx.granular[1];
  float when = -1.0f;
  for (float t = 0.0f; t < 10.0f && when < 0.0f; t += 0.1f)
    for (int k = 0; k < GrainCount(1.0f); ++k) {
      const GrainLine g = GrainAt(k, GrainSeed(1.0f, t), position, size);
      if (g.y >= 82.0f && g.y <= 90.0f && g.x1 > 260.0f) when = t;
    }
  ASSERT_GE(when, 0.0f);
  r.app->motion_time = when;
  r.Draw();
  ASSERT_GT(CountColour(r, 230, 78, 294, 96, kColourWhite), 0) << "the label is drawn";
  // Grain pink has more red than green; the white text over the dark box
  // never does.
  int pink = 0;
  for (int y = 78; y < 96; ++y)
    for (int x = 250; x < 296; ++x) {
      const uint32_t p = r.At(x, y);
      pink += ((p >> 16) & 0xFF) > ((p >> 8) & 0xFF) + 8 ? 1 : 0;
    }
  EXPECT_EQ(pink, 0);
}

TEST(PageFx, PinnedPixels) {
  AppRig r;
  r.app->SetPage(kFx);
  r.project().fx.returns[0] = 0.5f;
  r.Draw();
  // Panel outlines in the three send colours.
  EXPECT_EQ(r.At(150, 32), ScaleColour(kSendColours[0], 0.55f));
  EXPECT_EQ(r.At(390, 32), ScaleColour(kSendColours[1], 0.55f));
  EXPECT_EQ(r.At(550, 32), ScaleColour(kSendColours[2], 0.55f));
  // Return A's bar: filled to half of its 268 units, then the empty track.
  EXPECT_EQ(r.At(100, 386), kSendColours[0]);
  EXPECT_EQ(r.At(180, 386), kColourBackground);
  EXPECT_EQ(r.At(20, 364), kColourChip);
  // The echo box's lower left corner, below the first tap's foot.
  EXPECT_EQ(r.At(323, 150), kColourBackground);

  r.Edit(Button::Up);  // focus starts on POSITION: one fine step
  EXPECT_FLOAT_EQ(r.project().fx.granular[0], 0.31f);
}

}  // namespace
}  // namespace talv::testing
