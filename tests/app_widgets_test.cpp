/*
 * Draws single widgets and whole frames into the pixel buffer of an AppRig, then checks the
 * colours that come out at chosen points or counts matching pixels in a rectangle. Tests of one
 * widget bind the canvas to the rig's pixels and clear it themselves before calling the draw
 * method; tests of app state go through the rig's Draw after changing that state. Each test builds
 * its own rig, so no state carries over.
 */
#include <gtest/gtest.h>

#include "support/app_rig.h"
#include "ui/widgets.h"

namespace talv::testing {
namespace {

uint32_t Blend(Colour top, Colour under, float alpha) {
  // The weight is cut to 256ths: alpha 0.6 gives 153, leaving 103 for the colour below. The two
  // add up to 256, so red and blue can share one word without overflowing 32 bits.
  const uint32_t k = static_cast<uint32_t>(alpha * 256.0f);
  const uint32_t rb = ((top & 0xFF00FF) * k + (under & 0xFF00FF) * (256 - k)) >> 8 & 0xFF00FF;
  const uint32_t g = ((top & 0xFF00) * k + (under & 0xFF00) * (256 - k)) >> 8 & 0xFF00;
  return rb | g | 0xFF000000u;
}

bool Reddish(uint32_t p) {
  const int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
  return r > 0xA0 && r > g + 0x40 && r > b + 0x20;
}

// x1 and y1 are exclusive.
int CountInRect(const AppRig& r, int x0, int y0, int x1, int y1, bool (*pred)(uint32_t)) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += pred(r.At(x, y)) ? 1 : 0;
  return n;
}

TEST(AppWidgets, PanelOutlineColours) {
  AppRig r;
  r.canvas.Bind(r.pixels.data(), r.width, r.height, r.width);
  r.canvas.Clear(kColourBackground);
  // The panel spans x 100 to 300 and y 100 to 200: (200, 100) is on its top outline, (200, 150) in
  // its middle.
  r.app->DrawPanel(r.canvas, 0xFFFF0000, false, 100, 100, 200, 100);
  EXPECT_EQ(r.At(200, 100), ScaleColour(0xFFFF0000, 0.55f));
  EXPECT_EQ(r.At(200, 150), kColourPanel);
  r.app->DrawPanel(r.canvas, 0xFFFF0000, true, 100, 100, 200, 100);
  EXPECT_GE(r.At(200, 100) >> 16 & 0xFF, 0xFCu) << "a focused outline keeps its colour";
  // Colour 0 means no colour of its own, so the outline falls back to the rule colour.
  r.app->DrawPanel(r.canvas, 0, false, 100, 100, 200, 100);
  EXPECT_EQ(r.At(200, 100), kColourRule);
}

TEST(AppWidgets, ToastFadesOverItsLastThirdOfASecond) {
  AppRig r;
  r.app->toast_timer = 0.0f;
  r.Draw();
  // A copy, because the next Draw overwrites the buffer this frame is compared from.
  const std::vector<uint32_t> without = r.pixels;
  const float w = r.canvas.TextWidth(FontFace::SemiBold, "HELLO", 12.0f);
  const int x = static_cast<int>(308.0f - w * 0.5f) + 4;

  r.app->ShowToast("HELLO");
  EXPECT_EQ(r.app->toast_timer, 2.2f);
  // 0.2 s of the 2.2 remain, and the fade is three times the time left: 0.6.
  r.app->Update(2.0f);
  r.Draw();
  EXPECT_EQ(r.At(x, 46), Blend(kColourAccent, without[x + 46 * r.width], 0.6f));

  r.app->Update(0.2f);
  r.Draw();
  EXPECT_EQ(r.At(x, 46), without[x + 46 * r.width]) << "gone after 2.2 s";
}

TEST(AppWidgets, CpuTextTurnsRedAboveEightyFivePercent) {
  AppRig r;
  // Without glyphs the count of 0 below would pass with nothing drawn.
  ASSERT_FALSE(r.canvas.font(FontFace::Mono).Missing());
  r.Bind(1280, 960);
  // The CPU chip is the rightmost one of the status bar; it shows the load
  // of the last whole second.
  r.engine().cpu_load.store(0.85f);
  r.app->Update(1.0f);
  r.Draw();
  EXPECT_EQ(CountInRect(r, 1100, 10, 1264, 42, Reddish), 0);
  r.engine().cpu_load.store(0.86f);
  r.app->Update(1.0f);
  r.Draw();
  EXPECT_GT(CountInRect(r, 1100, 10, 1264, 42, Reddish), 20);
}

TEST(AppWidgets, DialogHintBarShowsOnlyConfirmAndCancel) {
  AppRig r;
  // Row 468 crosses the hint bar; one pixel from x 200 to 629 that differs from x 199 means a hint
  // reaches there.
  auto row_is_plain = [&r] {
    for (int x = 200; x < 630; ++x)
      if (r.At(x, 468) != r.At(199, 468)) return false;
    return true;
  };
  r.Draw();
  EXPECT_FALSE(row_is_plain()) << "RACK's hints reach across the bar";
  r.app->OpenConfirm("LOAD THE DEMO GROOVE?", [] {});
  r.Draw();
  EXPECT_TRUE(row_is_plain());
}

TEST(AppWidgets, KnobShowsModulationOnlyBeyondItsThreshold) {
  AppRig r;
  const ParamDescriptor d{"X", "X", ParamKind::Percent, 0.0f, 0, nullptr};
  auto white = [](uint32_t p) { return p == kColourWhite; };
  auto draw = [&](float live) {
    r.canvas.Bind(r.pixels.data(), r.width, r.height, r.width);
    // Cleared on each call, so white left by an earlier draw is not counted.
    r.canvas.Clear(kColourBackground);
    r.app->DrawKnob(r.canvas, d, 0xFF3DDC97, false, 100, 100, 15, 0.5f, live);
    return CountInRect(r, 70, 70, 130, 130, +white);
  };
  // An offset of 0.003 from the base 0.5 stays hidden, one of 0.3 shows.
  EXPECT_EQ(draw(0.503f), 0);
  EXPECT_GT(draw(0.8f), 0);
}

TEST(AppWidgets, ChoiceKnobWithManyLabelsMayLightNoTick) {
  AppRig r;
  const char* labels[40];
  for (auto& l : labels) l = "L";
  const ParamDescriptor d{"X", "X", ParamKind::Choice, 0.0f, 40, labels};
  const Colour tick = 0xFF00FF00;
  auto lit = [&](int label) {
    r.canvas.Bind(r.pixels.data(), r.width, r.height, r.width);
    r.canvas.Clear(kColourBackground);
    // Labels 0 to 39 map onto 0 to 1, so label 1 is about 0.026. The live value equals the base,
    // which keeps modulation out of the picture.
    r.app->DrawKnob(r.canvas, d, tick, true, 100, 100, 15, label / 39.0f, label / 39.0f);
    return CountInRect(r, 70, 70, 130, 130, +[](uint32_t p) { return p == 0xFF00FF00u; });
  };
  // Tick 0 stands for label 0; no tick stands for label 1.
  EXPECT_GT(lit(0), 0);
  EXPECT_EQ(lit(1), 0);
}

TEST(AppWidgets, ChipReportsItsWidth) {
  AppRig r;
  r.canvas.Bind(r.pixels.data(), r.width, r.height, r.width);
  const float w = r.app->DrawChip(r.canvas, "READY", kColourChip, kColourDim, 10, 10, 9);
  // The reported width is the text at the same font and size plus 10 pixels.
  EXPECT_FLOAT_EQ(w, r.canvas.TextWidth(FontFace::Mono, "READY", 9) + 10.0f);
}

}  // namespace
}  // namespace talv::testing
