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
  static constexpr int kW = 640, kH = 480;
  KeptRig() {
    if (const char* source = std::getenv("TALVIREN_SOURCE")) {
      kept.LoadFonts(std::string(source) + "/assets/fonts");
      whole.LoadFonts(std::string(source) + "/assets/fonts");
    }
  }
  // The scene kept on `buffer`; the rectangles that changed. The same scene
  // drawn whole elsewhere must come out the same.
  std::vector<ClipRect> Frame(float disc_x) {
    kept.BindKept(buffer.data(), kW, kH, kW);
    Scene(kept, disc_x);
    std::vector<ClipRect> drawn = kept.Finish();
    whole.Bind(reference.data(), kW, kH, kW);
    Scene(whole, disc_x);
    EXPECT_EQ(buffer, reference);
    return drawn;
  }
  Canvas kept, whole;
  std::vector<uint32_t> buffer = std::vector<uint32_t>(kW * kH, 0);
  std::vector<uint32_t> reference = std::vector<uint32_t>(kW * kH, 0);
};

// The rectangles returned hold every changed pixel and little else.
TEST(CanvasKept, DrawsOnlyWhereTheSceneChanged) {
  KeptRig r;
  EXPECT_EQ(Area(r.Frame(100)), int64_t{KeptRig::kW} * KeptRig::kH) << "first frame: everything";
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
         r.kept.Bind(r.buffer.data(), KeptRig::kW, KeptRig::kH, KeptRig::kW);
         Scene(r.kept, 140);
       },
       100},
      {"another buffer kept",
       [](KeptRig& r) {
         std::vector<uint32_t> other(r.buffer.size());
         r.kept.BindKept(other.data(), KeptRig::kW, KeptRig::kH, KeptRig::kW);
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
