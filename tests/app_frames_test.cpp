#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/relaxed.h"
#include "support/app_rig.h"
#include "ui/widgets.h"

namespace talv::testing {
namespace {

constexpr float kFrame = 1.0f / 30.0f;

// The main loop's frame: the update, then a drawing only when the picture
// may have changed. True when a frame was drawn.
bool Frame(AppRig& r) {
  r.app->Update(kFrame);
  if (!r.app->PictureChanged(r.canvas)) return false;
  r.Draw();
  return true;
}

// About a frame's worth of audio blocks. The load figure follows the test
// machine's timing: it stays put here and has its own case.
void Render(AppRig& r, int blocks = 8) {
  const float load = r.engine().cpu_load.load();
  r.rig->Render(blocks);
  r.engine().cpu_load.store(load);
}

// Frames drawn out of `count`, each after a frame's worth of audio when
// `render`.
int Frames(AppRig& r, int count, bool render = false) {
  int drawn = 0;
  for (int i = 0; i < count; ++i) {
    if (render) Render(r);
    drawn += Frame(r) ? 1 : 0;
  }
  return drawn;
}

int FramesIn(float seconds) { return static_cast<int>(seconds * 30.0f + 0.5f); }

// A rig on silent engines whose interface has drawn and then been left alone
// until it rests.
struct RestingRig : AppRig {
  RestingRig() {
    // No sends: no effect tails to wait for.
    for (int v = 0; v < kVoiceCount; ++v) {
      Last(v)->output = TestEngine::kSilence;
      MixerStrip& strip = project().mixer[v];
      strip.send_a = strip.send_b = strip.send_c = 0.0f;
    }
    Draw();
    Frames(*this, FramesIn(App::kLivelySeconds + 2.0f), true);
  }
};

TEST(AppFrames, SketchKeepsThePixelsAndMatchesTheDrawnKey) {
  AppRig r;
  r.Draw();
  const uint64_t drawn = r.canvas.picture_key();
  const std::vector<uint32_t> before = r.pixels;
  r.canvas.Sketch();
  r.canvas.Clear(kColourRed);
  r.canvas.FillRect(kColourRed, 0, 0, 640, 480);
  r.canvas.DrawText(FontFace::Mono, "X", kColourRed, kAlignLeft, 40, 0, 0);
  EXPECT_EQ(r.pixels, before) << "a sketch touches no pixel";
  EXPECT_NE(r.canvas.picture_key(), drawn);
  // A number that moves by 1/65536 of a unit changes the key; one that moves
  // by far less than any pixel shows (a meter dying away) does not.
  auto key_of = [&r](float x) {
    r.canvas.Sketch();
    r.canvas.Line(kColourText, x, 10, 20, 30, 1.0f);
    return r.canvas.picture_key();
  };
  EXPECT_EQ(key_of(10.0f), key_of(10.0f));
  EXPECT_NE(key_of(10.0f), key_of(10.0f + 1.0f / 65536.0f));
  EXPECT_EQ(key_of(0.0f), key_of(1e-7f));
}

// Every page, the overlay, a dialog and a toast sketch to the key they were
// drawn with: an untouched screen asks for nothing. Only the VOICE page moves
// by itself, with its voice's free-running LFOs, while the audio runs.
TEST(AppFrames, EveryPageAtRestAsksForNoFrame) {
  RestingRig r;
  for (int page = 0; page < kPageCount; ++page) {
    r.app->SetPage(page);
    r.Draw();
    const float gain = r.app->scope_gain;
    EXPECT_FALSE(r.app->PictureChanged(r.canvas)) << kPageTabs[page];
    EXPECT_EQ(r.app->scope_gain, gain) << "the zoom glides per drawn frame, not per sketch";
    const bool moves = page == static_cast<int>(Page::Voice);
    EXPECT_EQ(Frames(r, 30, true), moves ? 30 : 0) << kPageTabs[page];
  }
  r.app->SetPage(static_cast<int>(Page::Seq));
  r.app->lock_overlay_open = true;
  r.Draw();
  EXPECT_FALSE(r.app->PictureChanged(r.canvas)) << "step-lock overlay";
  r.app->OpenConfirm("QUIT?", [] {});
  r.Draw();
  EXPECT_FALSE(r.app->PictureChanged(r.canvas)) << "dialog";
}

// Each change reaches the next frame, and the screen rests again afterwards.
TEST(AppFrames, EveryChangeReachesTheNextFrame) {
  struct Case {
    const char* what;
    std::function<void(AppRig&)> change;
  };
  const Case cases[] = {
      {"a button", [](AppRig& r) { r.Tap(Button::Right); }},
      {"the transport starting",
       [](AppRig& r) {
         r.engine().events.Push({EngineEventType::Play, 0, 0, 0, 0});
         Render(r, 1);
       }},
      {"a MIDI note",
       [](AppRig& r) {
         Last(0)->output = TestEngine::kSine;
         r.engine().events.Push({EngineEventType::MidiIn, 0, 0x90, 60, 100});
         Render(r, 1);
       }},
      {"a recording starting",
       [](AppRig& r) {
         ASSERT_FALSE(r.recorder->Start(r.base_dir + "/rec", false, 16, {"A"}).empty());
       }},
      {"the external clock", [](AppRig& r) { r.engine().external_clock.store(true); }},
      // Only a figure moves: same width, same colours.
      {"the tempo", [](AppRig& r) { Store(r.engine().tempo, 121.0f); }},
      {"a toast", [](AppRig& r) { r.app->ShowToast("SAVED"); }},
      {"a MIDI control change",
       [](AppRig& r) {
         // Channel 1's level, on the mixer's fader.
         r.app->SetPage(static_cast<int>(Page::Mix));
         r.Draw();
         r.engine().events.Push({EngineEventType::MidiIn, 0, 0xB0, 7, 20});
         Render(r, 1);
         while (r.engine().midi_activity.load() > 0) Render(r, 1);
       }},
  };
  for (const Case& c : cases) {
    RestingRig r;
    c.change(r);
    EXPECT_TRUE(Frame(r)) << c.what;
    // Back to silence and rest.
    r.recorder->Stop();
    r.engine().events.Push({EngineEventType::Stop, 0, 0, 0, 0});
    Last(0)->output = TestEngine::kSilence;
    r.engine().external_clock.store(false);
    Store(r.engine().tempo, 120.0f);
    Frames(r, FramesIn(App::kLivelySeconds + 4.0f), true);
    EXPECT_EQ(Frames(r, 30, true), 0) << c.what << ": at rest again";
  }
}

TEST(AppFrames, MovingThingsDrawEveryFrameUntilTheyRest) {
  RestingRig r;
  // A toast: drawn when it comes, still until it fades over its last third
  // of a second, frame by frame, and drawn when it is gone.
  r.app->ShowToast("SAVED");
  EXPECT_EQ(Frames(r, FramesIn(1.8f)), 1);
  const int fading = Frames(r, FramesIn(0.5f));
  EXPECT_GE(fading, FramesIn(1.0f / 3.0f));
  EXPECT_LE(fading, FramesIn(1.0f / 3.0f) + 2);
  EXPECT_LE(r.app->toast_timer, 0.0f);
  EXPECT_EQ(Frames(r, 30), 0);

  // A meter falls back to rest after the sound stops, every frame drawn.
  r.app->SetPage(static_cast<int>(Page::Mix));
  r.Draw();
  Last(2)->output = TestEngine::kSine;
  r.engine().events.Push({EngineEventType::NoteOn, 2, 60, 100, 0});
  Render(r, 20);
  EXPECT_GT(Load(r.engine().voices[2].meter), 0.1f);
  Last(2)->output = TestEngine::kSilence;
  EXPECT_EQ(Frames(r, 10, true), 10) << "a falling meter moves every frame";
  Frames(r, FramesIn(10.0f), true);
  EXPECT_EQ(Frames(r, 30, true), 0) << "a meter at rest";

  // A running recording shows its time: a frame every second at least.
  ASSERT_FALSE(r.recorder->Start(r.base_dir + "/rec", false, 16, {"A"}).empty());
  for (int second = 0; second < 3; ++second) EXPECT_GT(Frames(r, 30, true), 0) << second;
  r.recorder->Stop();
}

TEST(AppFrames, LoadFigureAsksForAFrameAtMostOncePerSecond) {
  RestingRig r;
  // A load flickering between two figures every frame...
  int drawn = 0;
  for (int i = 0; i < 90; ++i) {
    r.engine().cpu_load.store(i % 2 ? 0.021f : 0.034f);
    drawn += Frame(r) ? 1 : 0;
  }
  EXPECT_GE(drawn, 1);
  EXPECT_LE(drawn, 3);
  // ...and a spike of one frame shows within the second.
  r.engine().cpu_load.store(0.9f);
  bool red = false;
  for (int i = 0; i < 31 && !red; ++i) {
    red = Frame(r) && r.app->shown_load > 0.85f;
    r.engine().cpu_load.store(0.02f);
  }
  EXPECT_TRUE(red);
}

TEST(AppFrames, OrnamentsRestSoonAfterTheLastButton) {
  RestingRig r;
  r.Tap(Button::Right);
  // The focus ring pulses while the player is about...
  const int lively = FramesIn(App::kLivelySeconds) - 2;
  EXPECT_EQ(Frames(r, lively), lively);
  // ...and comes to rest at its brightest within a pulse.
  Frames(r, FramesIn(App::kPulsePeriod + 0.5f));
  EXPECT_EQ(Frames(r, 60), 0);
  EXPECT_NEAR(std::sin(6.0f * r.app->motion_time), 1.0f, 1e-5f);
  // A direction held repeats and keeps the screen alive.
  r.Press(Button::Down);
  EXPECT_GT(Frames(r, 30), 0);
  r.Release(Button::Down);
}

}  // namespace
}  // namespace talv::testing
