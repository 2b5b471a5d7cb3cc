/*
 * Checks the rack page and the module glyphs by drawing into the rig's pixels and looking at
 * single pixels, texts and blank areas. The page tests set project, engine or app state, or tap
 * buttons, and draw again before they probe, since the pixels hold the last picture until then.
 * Ten tiles stand in rows of five: eight voices, the mixer and the effect rack. The glyph tests
 * bypass the page and draw on a cleared canvas.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/app_rig.h"
#include "support/page_probe.h"
#include "ui/module_glyphs.h"
#include "ui/widgets.h"

namespace talv::testing {
namespace {

// Compares the low three bytes, each within the tolerance, and ignores the top one. By default
// 0x10 matches 0x12 but not 0x13. The bytes become int before the subtraction, as an unsigned
// difference would wrap below zero.
bool Near(uint32_t a, uint32_t b, int tolerance = 2) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) >
        tolerance)
      return false;
  return true;
}

TEST(RackPage, TilesHighlightMuteAndMeter) {
  AppRig r;
  ASSERT_TRUE(EnsureFonts(r));
  r.project().mixer[1].mute = 1;
  r.engine().voices[1].meter = 0.5f;
  r.Draw();

  // Tile 0 is highlighted: filled with its colour, texts in the background colour.
  EXPECT_EQ(r.At(20, 60), kVoice);
  EXPECT_TRUE(TextAt(r, kMono, "01", kColourBackground, kVoice, kAlignLeft, 10, 14, 38));
  EXPECT_TRUE(
      TextAt(r, kSemiBold, "TEST", kColourBackground, kVoice, kAlignCentre, 10.5f, 45, 120));

  // Tile 1 (x 87) is muted: dim outline and name, red MUTED, meter bar half full.
  EXPECT_EQ(r.At(100, 60), kColourPanel);
  EXPECT_TRUE(Near(r.At(124, 34), ScaleColour(kVoice, 0.3f)));
  EXPECT_TRUE(Near(r.At(203, 34), ScaleColour(kVoice, 0.75f))) << "an unmuted tile";
  EXPECT_TRUE(
      TextAt(r, kSemiBold, "TEST", kColourDim, kColourPanel, kAlignCentre, 10.5f, 124, 120));
  EXPECT_TRUE(TextAt(r, kMono, "MUTED", kColourRed, kColourPanel, kAlignCentre, 8.5f, 124, 133));
  // At level 0.5 the bar is lit at x 95 and already empty at 140, on either side of the tile's
  // centre at 124.
  EXPECT_EQ(r.At(95, 150), kVoice);
  EXPECT_EQ(r.At(140, 150), kColourKnobTrack);
  // Activity light: a quarter lit plus three quarters of flash and level.
  EXPECT_EQ(r.At(150, 41), Blend(kVoice, kColourPanel, 0.25f + 0.75f * 0.5f));

  // Highlighted and muted: filled, and MUTED still shown.
  r.app->rack_focus = 1;
  r.Draw();
  EXPECT_EQ(r.At(100, 60), kVoice);
  EXPECT_TRUE(TextAt(r, kMono, "MUTED", kColourRed, kVoice, kAlignCentre, 8.5f, 124, 133));
}

TEST(RackPage, CursorReachesTheEffectRackAndItsPanel) {
  AppRig r;
  ASSERT_TRUE(EnsureFonts(r));
  // Four presses go from tile 0 to 4, the end of the first row, and Down adds 5 to reach 9. Later
  // Left gives 8, and Up takes 5 off to land on voice tile 3.
  for (int i = 0; i < 4; ++i) r.Tap(Button::Right);
  r.Tap(Button::Down);
  EXPECT_EQ(r.app->rack_focus, 9);
  r.Draw();
  EXPECT_EQ(r.At(330, 190), kColourFx) << "the FX tile is filled";
  EXPECT_TRUE(TextAt(r, kMono, "MODULE 10", kColourFx, kColourPanel, kAlignLeft, 10, 418, 42));
  EXPECT_TRUE(TextAt(r, kSemiBold, "FX RACK", kColourText, kColourPanel, kAlignLeft, 26, 418, 246));
  EXPECT_TRUE(TextAt(r, kMono, "MESVIK / DELAY / REVERB", kColourBackground, kColourFx, kAlignLeft,
                     9, 423, 282));
  EXPECT_FALSE(TextAt(r, kMono, "A LUSH GRIESINGER REVERB", kColourDim, kColourPanel, kAlignLeft,
                      9.5f, 418, 330))
      << "the probe tells places apart";
  EXPECT_TRUE(TextAt(r, kMono, "A LUSH GRIESINGER REVERB", kColourDim, kColourPanel, kAlignLeft,
                     9.5f, 418, 317));
  EXPECT_TRUE(TextAt(r, kMono, "A: OPEN", kColourDim, kColourPanel, kAlignLeft, 9.5f, 418, 428));
  // A voice's panel puts its model text at y 340, so a plain area here shows that none of it is
  // drawn for this tile.
  EXPECT_TRUE(Uniform(r, 414, 340, 628, 370, kColourPanel)) << "no model for the effect rack";
  EXPECT_TRUE(Uniform(r, 414, 376, 628, 420, kColourPanel)) << "no scope either";

  r.Tap(Button::Left);
  EXPECT_EQ(r.app->rack_focus, 8);
  r.Draw();
  EXPECT_TRUE(TextAt(r, kMono, "8 CHANNELS + 3 SENDS", kColourBackground, kColourMixer, kAlignLeft,
                     9, 423, 282));
  r.Tap(Button::Up);
  EXPECT_EQ(r.app->rack_focus, 3);
  r.Draw();
  EXPECT_TRUE(TextAt(r, kMono, "MODEL", kColourDim, kColourPanel, kAlignLeft, 9, 418, 340));
  EXPECT_TRUE(TextAt(r, kSemiBold, "TEST", kVoice, kColourPanel, kAlignLeft, 13, 418, 351));
  EXPECT_TRUE(TextAt(r, kMono, "A: OPEN   Y: PLAY   X: MUTE", kColourDim, kColourPanel, kAlignLeft,
                     9.5f, 418, 428));
}

TEST(RackPage, TilesOpenTheirPagesAndXMutes) {
  struct Case {
    int tile;
    Page page;
  };
  for (const Case c : {Case{3, Page::Voice}, Case{8, Page::Mix}, Case{9, Page::Fx}}) {
    AppRig r;
    r.app->rack_focus = c.tile;
    // X comes before A, because A leaves the rack page. Voice 3's mute is read in all three cases,
    // so X on the mixer or effect tile must leave it at 0.
    r.Tap(Button::X);
    EXPECT_EQ(r.project().mixer[3].mute, c.tile == 3 ? 1 : 0);
    r.Tap(Button::A);
    EXPECT_EQ(r.app->page, static_cast<int>(c.page)) << c.tile;
    if (c.tile == 3) {
      EXPECT_EQ(r.app->selected_voice, 3);
    }
  }
}

TEST(RackPage, ModuleChipAndVoiceStripsFollowTheEngine) {
  AppRig r;
  ASSERT_TRUE(EnsureFonts(r));
  r.Draw();
  EXPECT_TRUE(TextAt(r, kMono, "READY", kColourDim, kColourChip, kAlignLeft, 9, 565, 42));
  EXPECT_EQ(r.At(562, 47), kColourChip);
  EXPECT_TRUE(TextAt(r, kMono, "120 BPM  SWING 50%  STOPPED", kColourDim, kColourPanel, kAlignLeft,
                     10, 108, 336));
  // Strip centres lie 46 apart from x 40, so voice 2 is at 40 + 2 x 46 = 132. That is where step
  // 4, counted from zero, later reads 05.
  for (int j = 0; j < 8; ++j)
    EXPECT_TRUE(TextAt(r, kMono, "--", kColourDim, kColourChip, kAlignCentre, 8, 40 + 46 * j, 417))
        << j;

  r.engine().voices[0].meter = 0.02f;
  r.engine().playing.store(true);
  r.engine().track_step[2].store(4);
  r.Draw();
  EXPECT_TRUE(TextAt(r, kMono, "ACTIVE", kColourBackground, kColourGreen, kAlignLeft, 9, 565, 42));
  EXPECT_EQ(r.At(562, 47), kColourGreen);
  EXPECT_TRUE(TextAt(r, kMono, "120 BPM  SWING 50%  PLAYING", kColourGreen, kColourPanel,
                     kAlignLeft, 10, 108, 336));
  EXPECT_TRUE(TextAt(r, kMono, "05", kColourDim, kColourChip, kAlignCentre, 8, 132, 417));
}

// Vertical coverage summed down one column, from a white glyph on black.
float ColumnInk(const AppRig& r, int column, int y0, int y1) {
  // The picture is grey, so one channel is enough. A line that covers one pixel fully and the next
  // by a fifth adds 1 + 0.2 = 1.2. Row y1 itself is not counted.
  float sum = 0.0f;
  for (int y = y0; y < y1; ++y) sum += static_cast<float>(r.At(column, y) & 0xFF) / 255.0f;
  return sum;
}

TEST(ModuleGlyph, LinesAreAtLeastOnePointTwoThick) {
  AppRig r;
  for (const float size : {22.0f, 44.0f}) {
    r.canvas.Bind(r.pixels.data(), r.width, r.height, r.width);
    r.canvas.Clear(0xFF000000);
    DrawModuleGlyph(r.canvas, 7, kColourWhite, 200, 200, size, 0.0f);
    // The staircase's first tread runs level at cy + 0.3 size.
    const int column = static_cast<int>(200 - 0.3f * size);
    // At size 44 the line is 2.0 thick. In proportion it would be 1.0 at size 22, but there the
    // lower limit of 1.2 holds. The treads lie at y 213.2 and 206.6, inside the summed rows.
    EXPECT_NEAR(ColumnInk(r, column, 200, 240), size == 22.0f ? 1.2f : 2.0f, 0.05f) << size;
  }
}

TEST(ModuleGlyph, OnlyTheAnimatedTypesMoveWithTime) {
  AppRig r;
  auto draw = [&](int type, float t) {
    r.canvas.Bind(r.pixels.data(), r.width, r.height, r.width);
    r.canvas.Clear(0xFF000000);
    DrawModuleGlyph(r.canvas, type, kColourWhite, 100, 100, 60, t);
    // Returns a copy, so an earlier frame survives the clearing done by the next call.
    return r.pixels;
  };
  // Types -1 and 10 lie outside the ten glyphs and must leave the same picture. It is the
  // reference that a real glyph has to differ from.
  const std::vector<uint32_t> blank = draw(-1, 0.0f);
  for (int type = 0; type < 10; ++type) {
    const std::vector<uint32_t> early = draw(type, 0.0f);
    EXPECT_NE(early, blank) << type;
    const bool moves = type == 1 || type == 4 || type == 5 || type == 8 || type == 9;
    EXPECT_EQ(draw(type, 1.3f) != early, moves) << type;
  }
  EXPECT_EQ(draw(10, 0.0f), blank);
}

}  // namespace
}  // namespace talv::testing
