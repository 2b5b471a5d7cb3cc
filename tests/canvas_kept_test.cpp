#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include "support/app_rig.h"
#include "ui/canvas.h"
#include "ui/widgets.h"

namespace talv::testing {
namespace {

int64_t Area(const std::vector<ClipRect>& rects) {
  int64_t sum = 0;
  for (const ClipRect& r : rects) sum += int64_t{r.x1 - r.x0} * (r.y1 - r.y0);
  return sum;
}

// A small scene: a background, a panel, a moving disc, a line and a text.
void Scene(Canvas& c, float disc_x) {
  c.Clear(kColourBackground);
  c.FillRoundRect(kColourPanel, 20, 20, 300, 200, 6);
  c.PushClip(20, 20, 300, 200);
  c.Disc(kColourAccent, disc_x, 100, 12);
  c.PopClip();
  c.Line(kColourText, 10, 300, 600, 320, 2);
  c.DrawText(FontFace::Mono, "KEPT 01", kColourText, kAlignLeft, 12, 400, 40);
}

struct KeptRig {
  explicit KeptRig(int width = 640, int height = 480)
      : w(width), h(height), buffer(static_cast<size_t>(w) * h, 0), reference(buffer) {
    if (const char* source = std::getenv("TALVIREN_SOURCE")) {
      kept.LoadFonts(std::string(source) + "/assets/fonts");
      whole.LoadFonts(std::string(source) + "/assets/fonts");
    }
  }
  // The picture kept on `buffer`; the rectangles that changed. The same
  // picture drawn whole elsewhere must come out the same.
  std::vector<ClipRect> Frame(const std::function<void(Canvas&)>& draw) {
    kept.BindKept(buffer.data(), w, h, w);
    draw(kept);
    std::vector<ClipRect> drawn = kept.Finish();
    whole.Bind(reference.data(), w, h, w);
    draw(whole);
    EXPECT_EQ(buffer, reference);
    return drawn;
  }
  std::vector<ClipRect> Frame(float disc_x) {
    return Frame([disc_x](Canvas& c) { Scene(c, disc_x); });
  }
  int w, h;
  Canvas kept, whole;
  std::vector<uint32_t> buffer;
  std::vector<uint32_t> reference;
};

// The rectangles returned hold every changed pixel and little else.
TEST(CanvasKept, DrawsOnlyWhereTheSceneChanged) {
  KeptRig r;
  EXPECT_EQ(Area(r.Frame(100)), int64_t{r.w} * r.h) << "first frame: everything";
  EXPECT_TRUE(r.Frame(100).empty()) << "the same frame draws nothing";
  // The disc moves by 30 units: its old and new places, nothing far off.
  const std::vector<ClipRect> moved = r.Frame(130);
  ASSERT_FALSE(moved.empty());
  for (const ClipRect& d : moved) {
    EXPECT_GE(d.x0, 50);
    EXPECT_LE(d.x1, 200);
    EXPECT_GE(d.y0, 40);
    EXPECT_LE(d.y1, 160);
  }
  EXPECT_TRUE(r.kept.Finish().empty()) << "a second Finish has nothing kept";
}

// Whatever else drew on the buffer, or took the canvas elsewhere, the next
// kept frame comes out right (Frame compares it with the scene drawn anew),
// where trusting the last kept frame would leave the wrong picture.
TEST(CanvasKept, AnythingElseOnTheBufferRedrawsItWhole) {
  struct Case {
    const char* what;
    std::function<void(KeptRig&)> meddle;
    float next_x;
  };
  const Case cases[] = {
      {"drawn on at once",
       [](KeptRig& r) {
         r.kept.Bind(r.buffer.data(), r.w, r.h, r.w);
         Scene(r.kept, 140);
       },
       100},
      {"another buffer kept",
       [](KeptRig& r) {
         std::vector<uint32_t> other(r.buffer.size());
         r.kept.BindKept(other.data(), r.w, r.h, r.w);
         Scene(r.kept, 140);
         r.kept.Finish();
       },
       140},
      {"another size",
       [](KeptRig& r) {
         r.kept.BindKept(r.buffer.data(), 320, 240, 320);
         Scene(r.kept, 140);
         r.kept.Finish();
       },
       100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeptRig r;
    r.Frame(100);
    c.meddle(r);
    r.Frame(c.next_x);
  }
  // A sketch between frames leaves the buffer as it was.
  KeptRig r;
  r.Frame(100);
  r.kept.Sketch();
  Scene(r.kept, 140);
  EXPECT_TRUE(r.Frame(100).empty());
}

// One call of each kind, placed `at` units across, in one of two looks
// (colour, size, text, alignment). The switch has no default, so a new kind
// warns until it is drawn here, and the test below fails until it is.
// StrokeRect and Circle are made of other kinds; they come along.
void DrawKind(Canvas& c, Canvas::Op kind, float at, int look) {
  const Colour colour = look == 0 ? kColourText : kColourAccent;
  const float grow = 9.0f * static_cast<float>(look);
  switch (kind) {
    case Canvas::kOpClear:
      c.Clear(colour);
      break;
    case Canvas::kOpFillRect:
      c.FillRect(colour, at, 60.3f, 90.5f + grow, 41.7f, 0.8f);
      c.StrokeRect(colour, at + 10.4f, 150.2f, 70.0f, 50.0f + grow, 2.5f);
      break;
    case Canvas::kOpFillRoundRect:
      c.FillRoundRect(colour, at, 60.3f, 90.5f + grow, 61.7f, 9.0f, 0.9f);
      break;
    case Canvas::kOpStrokeRoundRect:
      c.StrokeRoundRect(colour, at, 50.6f, 150.0f + grow, 120.0f, 24.0f, 2.0f);
      break;
    case Canvas::kOpLine:
      c.Line(colour, at, 70.0f, at + 120.5f, 150.0f + grow, 3.0f);
      break;
    case Canvas::kOpPolyline: {
      const float points[] = {at, 90.0f, at + 30.0f, 60.0f - grow, at + 70.5f, 140.0f,
                              at + 110.0f, 80.0f};
      c.Polyline(points, 4, colour, 6.0f, 0.9f);
      break;
    }
    case Canvas::kOpArc:
      c.Arc(colour, at + 60.0f, 120.0f, 55.0f + grow, 0.3f, 4.0f, 4.0f);
      c.Circle(colour, at + 60.0f, 120.0f, 20.0f, 1.5f);
      break;
    case Canvas::kOpDisc:
      c.Disc(colour, at + 20.0f, 100.0f, 17.5f + grow);
      break;
    case Canvas::kOpPushClip:
      c.PushClip(at, 50.5f, 70.0f + grow, 90.0f);
      c.FillRect(colour, 0.0f, 0.0f, 640.0f, 480.0f, 0.7f);
      c.PopClip();
      break;
    case Canvas::kOpPopClip:
      // Past the pop the clip is the whole screen again.
      c.PushClip(at, 50.0f, 60.0f, 60.0f);
      c.PopClip();
      c.FillRect(colour, at - 20.0f, 30.0f, 100.0f + grow, 100.0f);
      break;
    case Canvas::kOpText:
      c.DrawText(FontFace::Mono, look == 0 ? "KEPT 02" : "Kept and centred", colour,
                 look == 0 ? kAlignRight : kAlignCentre, 14.0f + grow, at + 100.0f, 80.0f);
      break;
    case Canvas::kOpCount:
      break;
  }
}

// Every kind of call appears, stays, moves, changes and goes in kept frames,
// on a panel and under a disc, at two sizes: each frame matches the same
// frame drawn whole. A kind that kept frames forget fails here.
TEST(CanvasKept, EveryKindOfCallMatchesWholeFrames) {
  struct Step {
    bool drawn;
    float at;
    int look;
  };
  constexpr Step kSteps[] = {{false, 0.0f, 0},  {true, 100.0f, 0}, {true, 100.0f, 0},
                             {true, 107.3f, 0}, {true, 160.6f, 1}, {true, 40.2f, 1},
                             {false, 0.0f, 0}};
  for (const auto& [w, h] : {std::pair{640, 480}, std::pair{1000, 700}}) {
    for (int k = Canvas::kOpClear; k < Canvas::kOpCount; ++k) {
      const auto kind = static_cast<Canvas::Op>(k);
      SCOPED_TRACE(::testing::Message() << "kind " << k << " at " << w << "x" << h);
      KeptRig r(w, h);
      std::vector<uint32_t> without;
      for (size_t i = 0; i < std::size(kSteps); ++i) {
        const Step& step = kSteps[i];
        SCOPED_TRACE(::testing::Message() << "step " << i);
        const std::vector<ClipRect> drawn = r.Frame([&](Canvas& c) {
          c.Clear(kColourBackground);
          c.FillRoundRect(kColourPanel, 20, 20, 400, 300, 6);
          if (step.drawn) DrawKind(c, kind, step.at, step.look);
          c.Disc(kColourRed, 150, 110, 15, 0.8f);
        });
        if (i == 0) without = r.reference;
        if (i == 1) {
          EXPECT_NE(r.reference, without) << "the kind draws nothing";
        }
        if (i == 2) {
          EXPECT_TRUE(drawn.empty()) << "the same frame again";
        }
      }
    }
  }
}

// A call drawn again under a clip whose edge moved within a tile reaches
// pixels it did not, or no longer reaches some: its tiles there redraw.
TEST(CanvasKept, TheSameCallUnderAnotherClipRedraws) {
  struct Clip {
    float x, y, w, h;
  };
  struct Case {
    const char* what;
    Clip before, after;
  };
  const Case cases[] = {
      {"right edge out", {50, 50, 50, 50}, {50, 50, 55, 50}},
      {"right edge in", {50, 50, 55, 50}, {50, 50, 50, 50}},
      {"top edge down", {50, 50, 50, 50}, {50, 53, 50, 47}},
      {"moved a little", {50, 50, 50, 50}, {53, 51, 50, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeptRig r;
    for (const Clip& clip : {c.before, c.after}) {
      r.Frame([&clip](Canvas& canvas) {
        canvas.Clear(kColourBackground);
        canvas.PushClip(clip.x, clip.y, clip.w, clip.h);
        canvas.FillRect(kColourAccent, 0, 0, 640, 480);
        canvas.PopClip();
      });
    }
  }
}

// The demo playing, frame after frame on every page and at two sizes: each
// kept frame matches the same frame drawn whole, and once a page is up the
// frames no longer redraw the whole screen.
TEST(CanvasKept, PlayingDemoMatchesWholeFramesOnEveryPage) {
  AppRig r(false, kDefaultEngineFactories);
  {
    std::lock_guard<std::mutex> lock(r.engine().project_mutex);
    r.project().LoadDemo(r.engine().rack());
  }
  r.engine().events.Push({EngineEventType::Play, 0, 0, 0, 0});
  struct View {
    Page page;
    int voice;
    bool overlay;
  };
  const View views[] = {{Page::Rack, 0, false}, {Page::Voice, 0, false}, {Page::Voice, 3, false},
                        {Page::Voice, 7, false}, {Page::Seq, 0, false},  {Page::Seq, 0, true},
                        {Page::Mix, 0, false},  {Page::Fx, 0, false},   {Page::Sys, 0, false}};
  Canvas kept;
  if (const char* source = std::getenv("TALVIREN_SOURCE"))
    kept.LoadFonts(std::string(source) + "/assets/fonts");
  for (const auto& [w, h] : {std::pair{640, 480}, std::pair{1024, 768}}) {
    r.Bind(w, h);
    std::vector<uint32_t> buffer(r.pixels.size(), 0);
    for (const View& v : views) {
      r.app->SelectVoice(v.voice);
      r.app->SetPage(static_cast<int>(v.page));
      r.app->lock_overlay_open = v.overlay;
      for (int frame = 0; frame < 6; ++frame) {
        r.rig->Render(8);
        r.engine().cpu_load.store(0.05f);
        r.app->Update(1.0f / 30.0f);
        // The scope's zoom glides once per drawn frame: both see the same.
        const float gain = r.app->scope_gain;
        kept.BindKept(buffer.data(), w, h, w);
        r.app->Draw(kept);
        const int64_t drawn = Area(kept.Finish());
        r.app->scope_gain = gain;
        r.Draw();
        ASSERT_EQ(buffer, r.pixels) << kPageTabs[static_cast<int>(v.page)] << " voice " << v.voice
                                    << " frame " << frame << " at " << w;
        if (frame > 0) {
          EXPECT_LT(drawn, int64_t{w} * h) << kPageTabs[static_cast<int>(v.page)];
        }
      }
    }
  }
}

}  // namespace
}  // namespace talv::testing
