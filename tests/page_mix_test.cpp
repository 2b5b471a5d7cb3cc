#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/app_rig.h"
#include "support/focus_move.h"
#include "support/page_probe.h"
#include "ui/text_fit.h"
#include "ui/widgets.h"

namespace talv::testing {
namespace {

constexpr int kMix = static_cast<int>(Page::Mix);

float StripLeft(int voice) { return 8.0f + 64.0f * voice; }

bool StemSilent(AudioEngine& e, int voice) {
  for (int i = 0; i < kBlockFrames; ++i)
    if (e.stems[0][voice][i] != 0.0f || e.stems[1][voice][i] != 0.0f) return false;
  return true;
}

// The colour a fill of `colour` at `alpha` leaves on `under`, as the canvas
// blends it.
Colour Blended(std::initializer_list<std::pair<Colour, float>> layers) {
  std::vector<uint32_t> pixels(640 * 480);
  Canvas c;
  c.Bind(pixels.data(), 640, 480, 640);
  for (const auto& [colour, alpha] : layers) c.FillRect(colour, 0, 0, 8, 8, alpha);
  return pixels[4 * 640 + 4];
}

int CountColour(const AppRig& r, int x0, int y0, int x1, int y1, Colour colour) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += r.At(x, y) == colour ? 1 : 0;
  return n;
}

TEST(PageMix, MuteThroughThePageSilencesTheVoiceStem) {
  AppRig r;
  r.app->SetPage(kMix);
  r.RenderBlock();
  ASSERT_FALSE(StemSilent(r.engine(), 1));

  // From voice 1's pan down to its mute, across its solo to voice 2's mute.
  for (int i = 0; i < 5; ++i) r.Tap(Button::Down);
  r.Tap(Button::Right);
  r.Tap(Button::Right);
  const Control* f = r.app->FocusedControl();
  ASSERT_EQ(f->a, 1);
  ASSERT_EQ(f->b, 5);
  r.Tap(Button::A);
  EXPECT_EQ(r.project().mixer[1].mute, 1);
  r.RenderBlock();  // the strip glides down over one block
  r.RenderBlock();
  EXPECT_TRUE(StemSilent(r.engine(), 1));
  EXPECT_FALSE(StemSilent(r.engine(), 0)) << "only the muted voice falls silent";

  // X on any cell of the strip toggles it back.
  r.Tap(Button::Up);
  r.Tap(Button::X);
  EXPECT_EQ(r.project().mixer[1].mute, 0);
  r.RenderBlock();
  EXPECT_FALSE(StemSilent(r.engine(), 1));
}

Target Cell(int a, int b) { return {ControlKind::MixerCell, a, b}; }

class MixFocus : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MixFocus, MovesToTheNeighbourCell) { ExpectMove(kMix, GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Cells, MixFocus,
    ::testing::Values(
        MoveCase{"pan down to send A", Cell(0, 0), Button::Down, Cell(0, 1)},
        MoveCase{"send C down to the fader", Cell(0, 3), Button::Down, Cell(0, 4)},
        MoveCase{"fader down to mute", Cell(2, 4), Button::Down, Cell(2, 5)},
        MoveCase{"mute right to solo", Cell(2, 5), Button::Right, Cell(2, 6)},
        MoveCase{"solo right to the next mute", Cell(2, 6), Button::Right, Cell(3, 5)},
        MoveCase{"fader right to the next fader", Cell(3, 4), Button::Right, Cell(4, 4)},
        MoveCase{"last fader right to master", Cell(7, 4), Button::Right, Cell(8, 3)},
        MoveCase{"master up to return C", Cell(8, 3), Button::Up, Cell(8, 2)},
        MoveCase{"return A left to the last pan", Cell(8, 0), Button::Left, Cell(7, 0)},
        MoveCase{"first pan left to the mute that lies further left", Cell(0, 0), Button::Left,
                 Cell(0, 5)},
        MoveCase{"first mute left stays", Cell(0, 5), Button::Left, Cell(0, 5)}));

TEST(PageMix, SoloGreysTheOtherStripsAndDropsTheirMeters) {
  AppRig r;
  ASSERT_FALSE(r.canvas.font(FontFace::Mono).Missing());
  r.Bind(1280, 960);  // twice the logical size: two device pixels per unit
  r.app->SetPage(kMix);
  for (auto* e : r.rig->test_engines) e->output = testing::TestEngine::kSine;  // a tone, which the voices pass
  for (int i = 0; i < 8; ++i) r.RenderBlock();
  const float meter = r.engine().voices[0].meter;
  ASSERT_GT(meter, 0.2f);
  ASSERT_LT(meter, 0.9f);

  // Device pixels of a strip's name (right-aligned at L + 54, y 38, size 8)
  // and of its meter bar just above the bottom of the travel.
  auto name_text = [&r](int v) {
    const int x1 = static_cast<int>(2 * (StripLeft(v) + 54));
    return CountColour(r, x1 - 50, 76, x1, 96, kColourText);
  };
  auto meter_pixel = [&r](int v) {
    return r.At(static_cast<int>(2 * (StripLeft(v) + 31)), 2 * 376);
  };
  const Colour lit = Blended({{kColourPanel, 1.0f}, {kColourKnobTrack, 0.25f},
                              {kVoice, 0.8f}});
  const Colour unlit = Blended({{kColourPanel, 1.0f}, {kColourKnobTrack, 0.25f}});

  r.Draw();
  EXPECT_GT(name_text(0), 0);
  EXPECT_EQ(meter_pixel(0), lit);

  r.Focus(ControlKind::MixerCell, 1, 6);
  r.Tap(Button::A);
  ASSERT_EQ(r.project().mixer[1].solo, 1);
  r.Draw();  // before any block: the page alone decides what is audible
  for (int v : {0, 2, 7}) {
    EXPECT_EQ(name_text(v), 0) << "voice " << v + 1 << " is greyed";
    EXPECT_EQ(meter_pixel(v), unlit) << "voice " << v + 1 << " shows no meter";
  }
  EXPECT_GT(name_text(1), 0);
  EXPECT_EQ(meter_pixel(1), lit);

  // Muted and soloed is not audible.
  r.project().mixer[1].mute = 1;
  r.Draw();
  EXPECT_EQ(name_text(1), 0);
  EXPECT_EQ(meter_pixel(1), unlit);
}

TEST(PageMix, PinnedPixels) {
  AppRig r;
  r.app->SetPage(kMix);
  MixerStrip& m = r.project().mixer[2];
  m.mute = 1;
  m.solo = 1;
  m.level = 0.5f;
  r.app->SelectVoice(3);
  r.Draw();
  const float l2 = StripLeft(2);
  // Mute red, solo amber, both away from their letters.
  EXPECT_EQ(r.At(static_cast<int>(l2 + 6), 396), kColourRed);
  EXPECT_EQ(r.At(static_cast<int>(l2 + 33), 396), kColourAccent);
  EXPECT_EQ(r.At(static_cast<int>(StripLeft(1) + 6), 396), kColourChip);
  // The fader cap centres on 378 - 156 x level.
  EXPECT_EQ(r.At(static_cast<int>(l2 + 12), 297), kColourChip);
  EXPECT_EQ(r.At(static_cast<int>(l2 + 12), 288), kColourPanel);
  // The fader track beside it.
  EXPECT_EQ(r.At(static_cast<int>(l2 + 21), 240), kColourBackground);
  // Outlines: the selected voice's strip in its colour, the others idle,
  // the return column in the mixer colour.
  EXPECT_EQ(r.At(static_cast<int>(StripLeft(3) + 30), 32), ScaleColour(kVoice, 0.55f));
  EXPECT_EQ(r.At(static_cast<int>(l2 + 30), 32), kColourRule);
  EXPECT_EQ(r.At(578, 32), ScaleColour(kColourMixer, 0.55f));

  // An edit moves the cap: five coarse steps up put its centre at 222 + 156 x 0.25.
  r.Focus(ControlKind::MixerCell, 2, 4);
  r.Edit(Button::Right, 5);
  EXPECT_FLOAT_EQ(m.level, 0.75f);
  r.Draw();
  EXPECT_EQ(r.At(static_cast<int>(l2 + 12), 297), kColourPanel);
  EXPECT_EQ(r.At(static_cast<int>(l2 + 12), 262), kColourChip);
}

TEST(PageMix, MuteLetterTurnsWhite) {
  AppRig r;
  ASSERT_FALSE(r.canvas.font(FontFace::SemiBold).Missing());
  r.app->SetPage(kMix);
  const int x0 = static_cast<int>(StripLeft(4) + 4), x1 = x0 + 25;
  r.Draw();
  EXPECT_EQ(CountColour(r, x0, 392, x1, 414, kColourWhite), 0);
  r.project().mixer[4].mute = 1;
  r.Draw();
  EXPECT_GT(CountColour(r, x0, 392, x1, 414, kColourWhite), 0);
}

TEST(PageMix, LongModelTextIsCutWithAStop) {
  AppRig r;
  std::vector<uint32_t> pixels(640 * 480);
  r.canvas.Bind(pixels.data(), 640, 480, 640);
  const FontFace mono = FontFace::Mono;

  EXPECT_EQ(FitText(r.canvas, mono, 7.5f, "SAW", 54.0f), "SAW");
  const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";  // 30 characters
  ASSERT_GT(r.canvas.TextWidth(mono, text, 7.5f), 54.0f);
  const std::string cut = FitText(r.canvas, mono, 7.5f, text, 54.0f);
  ASSERT_GE(cut.size(), 2u);
  EXPECT_EQ(cut.back(), '.');
  EXPECT_LE(r.canvas.TextWidth(mono, cut, 7.5f), 54.0f);
  EXPECT_EQ(text.compare(0, cut.size() - 1, cut, 0, cut.size() - 1), 0) << "a prefix of the text";
  // One character more would not fit.
  EXPECT_GT(r.canvas.TextWidth(mono, text.substr(0, cut.size()) + ".", 7.5f), 54.0f);

  // Wherever the cut lands, no blank stands before the stop.
  const std::string words = "AB CD EF GH IJ KL MN OP QR ST";
  for (float width = 10.0f; width < 54.0f; width += 1.0f) {
    const std::string w = FitText(r.canvas, mono, 7.5f, words, width);
    ASSERT_GE(w.size(), 2u);
    EXPECT_NE(w[w.size() - 2], ' ') << w;
  }
  // Too narrow for anything: one character is left, then the stop.
  EXPECT_EQ(FitText(r.canvas, mono, 7.5f, text, 1.0f), "A.");
}

}  // namespace
}  // namespace talv::testing
