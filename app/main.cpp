#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/audio_output.h"
#include "app/input_map.h"
#include "app/run_options.h"
#include "app/run_setup.h"
#include "core/audio_engine.h"
#include "io/file_util.h"
#include "io/midi_io.h"
#include "io/wav_recorder.h"
#include "ui/app.h"
#include "ui/canvas.h"

namespace talv {

namespace {

struct Shot {
  Page page;
  int voice;
  const char* name;
};

constexpr Shot kShots[] = {
    {Page::Rack, 0, "01_rack"},   {Page::Voice, 0, "02_vornel"}, {Page::Voice, 1, "03_tesmar"},
    {Page::Voice, 2, "04_kalvo"}, {Page::Voice, 3, "05_durnig"}, {Page::Voice, 4, "06_orlun"},
    {Page::Voice, 5, "07_fendra"}, {Page::Voice, 6, "08_holmet"}, {Page::Voice, 7, "09_zebrun"},
    {Page::Seq, 0, "10_seq"},     {Page::Seq, 0, "11_seq_locks"}, {Page::Mix, 0, "12_mix"},
    {Page::Fx, 0, "13_fx"},       {Page::Sys, 0, "14_sys"},
};
constexpr int kShotCount = static_cast<int>(sizeof kShots / sizeof kShots[0]);
constexpr int kLockShot = 10;
constexpr int kShotWidth = 1024;
constexpr int kShotHeight = 768;
constexpr double kFrameMs = 1000.0 / 30.0;

double Seconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

void AddMappingsFromFile(const std::string& path) {
  if (SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb")) SDL_GameControllerAddMappingsFromRW(rw, 1);
}

// Everything main owns for the run, in the order it is made.
struct Program {
  std::string base_dir;
  std::string asset_dir;  // holds assets/fonts: the base folder, but not fuzz mode's fresh one
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int texture_w = 0;
  int texture_h = 0;
  // The texture holds the whole frame, not only what the last one changed.
  bool texture_filled = false;
  // The interface's picture, kept between frames: only what changes is
  // drawn and uploaded.
  std::vector<uint32_t> frame;
  std::unique_ptr<Project> project;
  Settings settings;
  std::unique_ptr<AudioEngine> engine;
  std::unique_ptr<WavRecorder> recorder;
  std::unique_ptr<MidiIo> midi;
  std::unique_ptr<App> app;
  AudioOutput audio;
  std::string fonts;
  std::unique_ptr<Canvas> canvas;
  std::vector<SDL_GameController*> controllers;
};

// SDL, base folder, controller mappings, window and renderer; false (after
// logging) when the program cannot run.
bool OpenDisplay(Program& p) {
  SDL_SetMainReady();
  SDL_SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
  SDL_SetHint("SDL_RENDER_SCALE_QUALITY", "1");
  // The first line a player without a display reads is ours, not the
  // Wayland library's.
  const char* requested = EnvValue("SDL_VIDEODRIVER");
  if (!requested) {
    std::vector<std::string> drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) drivers.emplace_back(SDL_GetVideoDriver(i));
    const std::string list = DriversWithoutDeadWayland(drivers, EnvValue("WAYLAND_SOCKET"),
                                                       EnvValue("WAYLAND_DISPLAY"),
                                                       EnvValue("XDG_RUNTIME_DIR"));
    if (!list.empty()) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, list.c_str(), SDL_HINT_OVERRIDE);
  }
  // Audio starts with the audio device (AudioOutput): its failure only
  // silences the program.
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
    std::fprintf(stderr, "[talviren] SDL_Init failed: %s\n", SDL_GetError());
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (UnaskedHeadlessDriver(driver, requested)) {
    std::fprintf(stderr,
                 "[talviren] no display found (no X11, Wayland or KMS screen): start it on one, "
                 "or set SDL_VIDEODRIVER=%s to run without a window\n",
                 driver);
    SDL_Quit();
    return false;
  }

  const char* home = EnvValue("TALVIREN_HOME");
  if (home) {
    p.base_dir = home;
  } else {
    char* sdl_base = SDL_GetBasePath();
    p.base_dir = TrimBasePath(sdl_base);
    SDL_free(sdl_base);
  }
  p.asset_dir = p.base_dir;
  // Fuzz mode saves, loads and records at random: unless a home is chosen
  // it plays in a fresh folder, never among the musician's files.
  if (!home && ParseFuzzCount(EnvValue("TALVIREN_FUZZ")) > 0) {
    p.base_dir = MakeFuzzBaseFolder();
    if (p.base_dir.empty()) {
      std::fprintf(stderr, "[talviren] fuzz mode: no temporary folder: %s\n", std::strerror(errno));
      SDL_Quit();
      return false;
    }
    std::printf("[talviren] fuzz mode plays in the fresh folder %s (TALVIREN_HOME chooses one)\n",
                p.base_dir.c_str());
  }
  std::printf("[talviren] base dir %s\n", p.base_dir.c_str());

  if (const char* extra = EnvValue("SDL_GAMECONTROLLERCONFIG_FILE")) AddMappingsFromFile(extra);
  AddMappingsFromFile(p.base_dir + "/gamecontrollerdb.txt");

  const bool windowed = WantsWindow(EnvValue("TALVIREN_WINDOWED"));
  int width = 1024, height = 768;
  Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE;
  if (!windowed) {
    SDL_DisplayMode mode;
    width = 640;
    height = 480;
    if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.w >= 1) {
      width = mode.w;
      height = mode.h;
    }
    flags = SDL_WINDOW_SHOWN | SDL_WINDOW_FULLSCREEN;
  }
  p.window = SDL_CreateWindow("Talviren", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                              height, flags);
  if (!p.window) {
    std::fprintf(stderr, "[talviren] window failed: %s\n", SDL_GetError());
    SDL_Quit();
    return false;
  }
  p.renderer = SDL_CreateRenderer(p.window, -1, 0);
  if (!p.renderer) p.renderer = SDL_CreateRenderer(p.window, -1, SDL_RENDERER_SOFTWARE);
  if (!p.renderer) {
    std::fprintf(stderr, "[talviren] renderer failed: %s\n", SDL_GetError());
    SDL_DestroyWindow(p.window);
    SDL_Quit();
    return false;
  }
  SDL_ShowCursor(SDL_DISABLE);
  return true;
}

// Project, engine, recorder, MIDI, interface, audio device and fonts.
void StartUp(Program& p) {
  // Value-initialised: zero-filled, then constructed.
  p.project = std::unique_ptr<Project>(new Project());
  p.engine = std::make_unique<AudioEngine>(p.project.get(), &p.settings);

  const unsigned cores = std::thread::hardware_concurrency();
  const int workers = cores < 2 ? 0 : static_cast<int>(cores - 1 < 3 ? cores - 1 : 3);
  p.engine->Start(workers);
  std::printf("[talviren] %u cores, %d audio workers\n", cores, workers);
  {
    std::lock_guard<std::mutex> lock(p.engine->project_mutex);
    p.project->Reset(p.engine->rack());
  }

  p.recorder = std::make_unique<WavRecorder>();
  p.engine->recorder = p.recorder.get();
  p.midi = std::make_unique<MidiIo>();
  p.app = std::make_unique<App>(p.project.get(), &p.settings, p.engine.get(), p.recorder.get(),
                                p.midi.get(), p.base_dir);
  p.app->LoadStartup();

  p.audio.Open(p.engine.get(), p.app.get());
  std::fflush(stdout);

  p.midi->Start(&p.engine->events, &p.engine->midi_out);

  p.fonts = p.asset_dir + "/assets/fonts";
  p.canvas = std::make_unique<Canvas>();
  if (!p.canvas->LoadFonts(p.fonts))
    std::fprintf(stderr,
                 "[talviren] fonts missing in %s/assets/fonts: copy assets/fonts from the "
                 "source folder there, or start the program with scripts/run.sh, which does\n",
                 p.asset_dir.c_str());
}

// One page drawn on a fresh 1024x768 canvas and saved as a 32-bit BMP with
// its colour masks (the canvas writes opaque pixels); false, logged, when the
// file could not be written.
bool TakeShot(App& app, const std::string& folder, const Shot& shot, std::vector<uint32_t>& buffer,
              const std::string& fonts) {
  if (buffer.empty()) buffer.resize(static_cast<size_t>(kShotWidth) * kShotHeight);
  Canvas canvas;
  canvas.LoadFonts(fonts);
  canvas.Bind(buffer.data(), kShotWidth, kShotHeight, kShotWidth);
  app.Draw(canvas);
  SDL_Surface* surface = SDL_CreateRGBSurfaceFrom(buffer.data(), kShotWidth, kShotHeight, 32,
                                                  kShotWidth * 4, 0xFF0000, 0xFF00, 0xFF,
                                                  0xFF000000u);
  const std::string path = folder + "/" + shot.name + ".bmp";
  SDL_RWops* rw = surface ? SDL_RWFromFile(path.c_str(), "wb") : nullptr;
  const bool saved = rw && SDL_SaveBMP_RW(surface, rw, 1) == 0;
  if (!saved)
    std::fprintf(stderr, "[talviren] screenshot %s failed: %s\n", path.c_str(), SDL_GetError());
  if (surface) SDL_FreeSurface(surface);
  return saved;
}

// Screenshot mode: after the demo has played a little, one page every eight
// frames is set up and then saved.
class ShotTaker {
 public:
  explicit ShotTaker(const char* folder) : folder_(folder ? folder : ""), on_(folder != nullptr) {}
  bool on() const { return on_; }
  // False once every page is saved.
  bool Step(long frame, App& app, const std::string& fonts) {
    if (!on_ || frame <= 43) return true;
    if (frame % 8 == 4) {
      if (shot_ >= kShotCount) return false;
      app.SelectVoice(kShots[shot_].voice);
      app.SetPage(static_cast<int>(kShots[shot_].page));
      if (shot_ == kLockShot) app.lock_overlay_open = true;
      app.toast_timer = 0.0f;
      app.RebuildControls();
    }
    if (frame % 8 == 2 && shot_ < kShotCount) {
      if (!TakeShot(app, folder_, kShots[shot_], buffer_, fonts)) ++failed_;
      ++shot_;
    }
    return true;
  }
  int failed() const { return failed_; }

 private:
  std::string folder_;
  bool on_;
  int shot_ = 0;
  int failed_ = 0;
  std::vector<uint32_t> buffer_;
};

// SDL events as button edges; false when the window was closed. `shown` is
// set when the window or the renderer asks for its picture again (exposed,
// resized, restored, targets or device reset).
bool PollEvents(Program& p, TriggerButtons& triggers, bool* shown) {
  bool open = true;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        open = false;
        break;
      case SDL_WINDOWEVENT:
      case SDL_RENDER_TARGETS_RESET:
        *shown = true;
        break;
      case SDL_RENDER_DEVICE_RESET:
        // Every texture is lost with the device.
        if (p.texture) SDL_DestroyTexture(p.texture);
        p.texture = nullptr;
        p.texture_filled = false;
        *shown = true;
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        if (e.key.repeat) break;
        const int b = KeyToButton(e.key.keysym.sym);
        if (b >= 0) p.app->OnButton(b, e.type == SDL_KEYDOWN ? 1 : 0);
        break;
      }
      case SDL_CONTROLLERAXISMOTION: {
        bool pressed = false;
        const int b = triggers.OnAxis(e.caxis.axis, e.caxis.value, &pressed);
        if (b >= 0) p.app->OnButton(b, pressed ? 1 : 0);
        break;
      }
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP: {
        const int b = ControllerToButton(e.cbutton.button);
        if (b >= 0) p.app->OnButton(b, e.type == SDL_CONTROLLERBUTTONDOWN ? 1 : 0);
        break;
      }
      case SDL_CONTROLLERDEVICEADDED:
        if (SDL_IsGameController(e.cdevice.which)) {
          if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
            p.controllers.push_back(c);
            const char* name = SDL_GameControllerName(c);
            std::printf("[talviren] controller: %s\n", name ? name : "");
            std::fflush(stdout);
          }
        }
        break;
      default:
        break;
    }
  }
  return open;
}

// The streaming texture at the renderer's output size; true when it was made
// anew, so that nothing of the interface is on it yet.
bool FitTexture(Program& p) {
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(p.renderer, &out_w, &out_h);
  if (p.texture && out_w == p.texture_w && out_h == p.texture_h) return false;
  if (p.texture) SDL_DestroyTexture(p.texture);
  p.texture = out_w > 0 && out_h > 0
                  ? SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_STREAMING, out_w, out_h)
                  : nullptr;
  p.texture_w = out_w;
  p.texture_h = out_h;
  p.texture_filled = false;
  p.frame.resize(static_cast<size_t>(std::max(out_w, 0)) * static_cast<size_t>(std::max(out_h, 0)));
  return true;
}

// The interface drawn where it changed, that much uploaded and shown; false
// when there was nothing to draw on or the upload failed.
bool Present(Program& p) {
  if (!p.texture) return false;
  const int w = p.texture_w;
  p.canvas->BindKept(p.frame.data(), w, p.texture_h, w);
  p.app->Draw(*p.canvas);
  const std::vector<ClipRect>& changed = p.canvas->Finish();
  bool uploaded = true;
  if (!p.texture_filled) {
    uploaded = SDL_UpdateTexture(p.texture, nullptr, p.frame.data(), w * 4) == 0;
  } else {
    for (const ClipRect& r : changed) {
      const SDL_Rect rect{r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0};
      const uint32_t* first = p.frame.data() + static_cast<size_t>(r.y0) * w + r.x0;
      uploaded = SDL_UpdateTexture(p.texture, &rect, first, w * 4) == 0 && uploaded;
    }
  }
  p.texture_filled = uploaded;
  if (!uploaded) return false;
  // The texture covers the whole output: no clear beneath it.
  SDL_RenderCopy(p.renderer, p.texture, nullptr, nullptr);
  SDL_RenderPresent(p.renderer);
  return true;
}

// The main loop with its two test modes, until quit; false when a screenshot
// could not be saved.
bool RunFrames(Program& p) {
  ShotTaker shots(EnvValue("TALVIREN_SHOTS"));
  if (shots.on()) p.engine->events.Push({EngineEventType::Play, 0, 0, 0, 0});
  // Run refused a count that is not positive; without one the program is
  // interactive and paced.
  int fuzz_left = ParseFuzzCount(EnvValue("TALVIREN_FUZZ"));
  const bool fuzz = fuzz_left > 0;
  FuzzInput fuzz_input(ParseFuzzSeed(EnvValue("TALVIREN_FUZZ_SEED")));
  TriggerButtons triggers;
  auto last_update = std::chrono::steady_clock::now();
  // The screen does not show the interface's last picture (nothing drawn
  // yet, or the last frame could not be drawn).
  bool stale = true;

  long frame = 0;
  for (;; ++frame) {
    // One frame's worth of random edges per frame, so the interface sees
    // them spread over the run like a player's input.
    if (fuzz) {
      if (fuzz_left <= 0) break;
      for (int i = 0; i < 3; ++i) {
        bool pressed;
        const int b = fuzz_input.Next(&pressed);
        p.app->OnButton(b, pressed ? 1 : 0);
      }
      --fuzz_left;
    }
    if (!shots.Step(frame, *p.app, p.fonts)) break;

    bool shown = false;
    const bool open = PollEvents(p, triggers, &shown);

    const auto update_start = std::chrono::steady_clock::now();
    double dt = Seconds(last_update, update_start);
    last_update = update_start;
    if (dt > 0.1) dt = 0.1;
    p.app->Update(static_cast<float>(dt));
    // A frame only when its picture can differ from the one on the screen;
    // the test modes draw every frame.
    if (FitTexture(p)) stale = true;
    if (fuzz || shots.on() || stale || shown || p.app->PictureChanged(*p.canvas))
      stale = !Present(p);

    if (!fuzz) {
      const double elapsed_ms = Seconds(update_start, std::chrono::steady_clock::now()) * 1000.0;
      if (elapsed_ms < kFrameMs) SDL_Delay(static_cast<Uint32>(kFrameMs - elapsed_ms));
    }
    // Random buttons reach SYS > QUIT too: in fuzz mode only the count ends
    // the run.
    if (fuzz) p.app->quit = false;
    if (p.app->quit || !open) break;
  }
  if (fuzz) {
    std::printf("[talviren] fuzz: %ld frames\n", frame);
    std::fflush(stdout);
  }
  return shots.failed() == 0;
}

// The shutdown order: files while the audio still runs, then devices and
// threads, then the objects in reverse.
void ShutDown(Program& p) {
  std::printf("[talviren] shutting down\n");
  std::fflush(stdout);
  p.recorder->Stop();
  // A quit through the interface wrote the files already, or the player
  // chose to quit without them; any other (a signal, the window closed)
  // writes them now and can only log a failure.
  if (!p.app->quit) p.app->SaveOnQuit();
  p.audio.Close();
  p.midi->Stop();
  for (SDL_GameController* c : p.controllers) SDL_GameControllerClose(c);
  if (p.texture) SDL_DestroyTexture(p.texture);
  SDL_DestroyRenderer(p.renderer);
  SDL_DestroyWindow(p.window);
  SDL_Quit();
  p.canvas.reset();
  p.app.reset();
  p.midi.reset();
  p.recorder.reset();
  p.engine.reset();
  p.project.reset();
}

}  // namespace

int Run() {
  // Settings that cannot hold fail the run before anything opens.
  if (const char* fuzz = EnvValue("TALVIREN_FUZZ"); fuzz && ParseFuzzCount(fuzz) == 0) {
    std::fprintf(stderr,
                 "[talviren] TALVIREN_FUZZ=%s is not a frame count: give a whole number from 1 "
                 "to %d\n",
                 fuzz, INT_MAX);
    return 2;
  }
  if (const char* home = EnvValue("TALVIREN_HOME")) {
    std::string why;
    if (!HomeFolderThere(home, &why)) {
      std::fprintf(stderr,
                   "[talviren] TALVIREN_HOME %s %s: make that folder and copy assets/fonts into "
                   "it, or start the program with scripts/run.sh, which does\n",
                   home, why.c_str());
      return 1;
    }
  }
  if (const char* shots = EnvValue("TALVIREN_SHOTS")) {
    std::string why;
    if (!MakeShotFolder(shots, &why)) {
      std::fprintf(stderr, "[talviren] screenshot folder %s: %s\n", shots, why.c_str());
      return 1;
    }
  }
  Program program;
  if (!OpenDisplay(program)) return 1;
  StartUp(program);
  const bool shots_saved = RunFrames(program);
  ShutDown(program);
  return shots_saved ? 0 : 1;
}

}  // namespace talv

int main(int, char**) {
  talv::IgnoreFileSizeSignal();
  return talv::Run();
}
