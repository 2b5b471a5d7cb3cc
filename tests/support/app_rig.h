#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/audio_engine.h"
#include "io/midi_io.h"
#include "io/wav_recorder.h"
#include "support/scratch_dir.h"
#include "support/test_engine.h"
#include "ui/app.h"
#include "ui/canvas.h"

namespace talv::testing {

// Index of the first control of that kind and arguments in the list.
inline int FindControl(const App& app, ControlKind kind, int a, int b = 0) {
  for (size_t i = 0; i < app.controls.size(); ++i)
    if (app.controls[i].kind == kind && app.controls[i].a == a && app.controls[i].b == b)
      return static_cast<int>(i);
  return -1;
}

// An App over test engines in a private base folder, with a canvas bound to
// a memory buffer. Buttons go in as edges; the engine's command queue is
// read back with Drain(). With kDefaultEngineFactories the App runs the
// program's own rack instead.
struct AppRig {
  explicit AppRig(bool startup = false, const EngineFactory factories[8] = kTestFactories) {
    rig = std::make_unique<TestRig>(0, factories);
    recorder = std::make_unique<WavRecorder>();
    rig->engine.recorder = recorder.get();
    midi = std::make_unique<MidiIo>("/nonexistent", std::vector<std::string>{});
    app = std::make_unique<App>(&rig->project, &rig->settings, &rig->engine, recorder.get(),
                                midi.get(), base_dir);
    if (startup) app->LoadStartup();
    pixels.assign(static_cast<size_t>(width) * height, 0);
    if (const char* source = std::getenv("TALVIREN_SOURCE"))
      canvas.LoadFonts(std::string(source) + "/assets/fonts");
  }
  ~AppRig() {
    recorder->Stop();
    app.reset();
  }

  void Press(Button b) { app->OnButton(b, true); }
  void Release(Button b) { app->OnButton(b, false); }
  void Tap(Button b) {
    Press(b);
    Release(b);
  }
  // A held while a direction is tapped: one value step.
  void Edit(Button direction, int times = 1) {
    Press(Button::A);
    for (int i = 0; i < times; ++i) Tap(direction);
    Release(Button::A);
  }
  // Puts the current page's cursor on the control of that kind and arguments.
  void Focus(ControlKind kind, int a, int b = 0) {
    app->RebuildControls();
    const int i = FindControl(*app, kind, a, b);
    ASSERT_GE(i, 0);
    app->cursor[app->page] = i;
  }
  void Draw() {
    canvas.Bind(pixels.data(), width, height, width);
    app->Draw(canvas);
  }
  void Bind(int w, int h) {
    width = w;
    height = h;
    pixels.assign(static_cast<size_t>(w) * h, 0);
  }
  uint32_t At(int c, int r) const { return pixels[c + static_cast<size_t>(r) * width]; }

  // Every command pushed since the last drain, oldest first.
  std::vector<EngineEvent> Drain() {
    std::vector<EngineEvent> out;
    EngineEvent e;
    const uint64_t limit = rig->engine.events.Written();
    while (rig->engine.events.PopUpTo(limit, &e)) out.push_back(e);
    return out;
  }
  // Applies the pending commands as the audio thread would.
  void RenderBlock() { rig->Render(1); }

  Project& project() { return rig->project; }
  Settings& settings() { return rig->settings; }
  AudioEngine& engine() { return rig->engine; }
  Track& track(int t, int pattern = 0) { return rig->project.patterns[pattern].tracks[t]; }

  ScratchDir scratch{"talviren_app"};
  std::string base_dir = scratch.path.empty() ? "/tmp" : scratch.path;
  std::unique_ptr<TestRig> rig;
  std::unique_ptr<WavRecorder> recorder;
  std::unique_ptr<MidiIo> midi;
  std::unique_ptr<App> app;
  int width = 640;
  int height = 480;
  std::vector<uint32_t> pixels;
  Canvas canvas;
};

// A rig on the SEQ page.
struct SeqPage : AppRig {
  SeqPage() { app->SetPage(static_cast<int>(Page::Seq)); }
  Step& step(int t, int s) { return track(t).steps[s]; }
};

}  // namespace talv::testing
