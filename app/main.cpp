#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/input_map.h"
#include "app/run_options.h"
#include "core/audio_engine.h"
#include "io/midi_io.h"
#include "io/wav_recorder.h"
#include "ui/app.h"
#include "ui/canvas.h"

namespace talv {

namespace {

AudioEngine* g_engine = nullptr;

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

double Seconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

void AddMappingsFromFile(const std::string& path) {
  if (SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb")) SDL_GameControllerAddMappingsFromRW(rw, 1);
}

// One page drawn on a fresh 1024x768 canvas and saved as a 32-bit BMP.
void TakeShot(App& app, const std::string& folder, const Shot& shot, std::vector<uint32_t>& buffer,
              const std::string& fonts) {
  if (buffer.empty()) buffer.resize(static_cast<size_t>(kShotWidth) * kShotHeight);
  Canvas canvas;
  canvas.LoadFonts(fonts);
  canvas.Bind(buffer.data(), kShotWidth, kShotHeight, kShotWidth);
  app.Draw(canvas);
  SDL_Surface* surface = SDL_CreateRGBSurfaceFrom(buffer.data(), kShotWidth, kShotHeight, 32,
                                                  kShotWidth * 4, 0xFF0000, 0xFF00, 0xFF, 0);
  if (!surface) return;
  const std::string path = folder + "/" + shot.name + ".bmp";
  if (SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "wb")) SDL_SaveBMP_RW(surface, rw, 1);
  SDL_FreeSurface(surface);
}

}  // namespace

void AudioCallback(void*, Uint8* stream, int length) {
  g_engine->Pull(reinterpret_cast<float*>(stream), length / 8);
}

int Run() {
  SDL_SetMainReady();
  SDL_SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
  SDL_SetHint("SDL_RENDER_SCALE_QUALITY", "1");
  if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
    std::fprintf(stderr, "[talviren] SDL_Init failed: %s\n", SDL_GetError());
    return 1;
  }

  std::string base_dir;
  if (const char* home = EnvValue("TALVIREN_HOME")) {
    base_dir = home;
  } else {
    char* sdl_base = SDL_GetBasePath();
    base_dir = TrimBasePath(sdl_base);
    SDL_free(sdl_base);
  }
  std::printf("[talviren] base dir %s\n", base_dir.c_str());

  if (const char* extra = EnvValue("SDL_GAMECONTROLLERCONFIG_FILE")) AddMappingsFromFile(extra);
  AddMappingsFromFile(base_dir + "/gamecontrollerdb.txt");

  const bool windowed = std::getenv("TALVIREN_WINDOWED") != nullptr;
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
  SDL_Window* window = SDL_CreateWindow("Talviren", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        width, height, flags);
  if (!window) {
    std::fprintf(stderr, "[talviren] window failed: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer) {
    std::fprintf(stderr, "[talviren] renderer failed: %s\n", SDL_GetError());
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 1;
  }
  SDL_ShowCursor(SDL_DISABLE);

  // Value-initialised: zero-filled, then constructed.
  auto project = std::unique_ptr<Project>(new Project());
  Settings settings;
  auto engine = std::make_unique<AudioEngine>(project.get(), &settings);
  g_engine = engine.get();

  const unsigned cores = std::thread::hardware_concurrency();
  const int workers = cores < 2 ? 0 : static_cast<int>(cores - 1 < 3 ? cores - 1 : 3);
  engine->Start(workers);
  std::printf("[talviren] %u cores, %d audio workers\n", cores, workers);
  {
    std::lock_guard<std::mutex> lock(engine->project_mutex);
    project->Reset(engine->rack());
  }

  auto recorder = std::make_unique<WavRecorder>();
  engine->recorder = recorder.get();
  auto midi = std::make_unique<MidiIo>();
  auto app = std::make_unique<App>(project.get(), &settings, engine.get(), recorder.get(),
                                   midi.get(), base_dir);
  app->LoadStartup();

  SDL_AudioSpec want{}, have{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 512;
  want.callback = AudioCallback;
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device != 0) {
    std::printf("[talviren] audio %d Hz, %d frames\n", have.freq, have.samples);
    SDL_PauseAudioDevice(device, 0);
  } else {
    std::fprintf(stderr, "[talviren] audio failed: %s\n", SDL_GetError());
    app->toast_text = "NO AUDIO DEVICE";
    app->toast_timer = 2.2f;
  }
  std::fflush(stdout);

  midi->Start(&engine->events, &engine->midi_out);

  const std::string fonts = base_dir + "/assets/fonts";
  auto canvas = std::make_unique<Canvas>();
  if (!canvas->LoadFonts(fonts))
    std::fprintf(stderr, "[talviren] fonts missing in %s/assets/fonts\n", base_dir.c_str());

  const char* shots_env = EnvValue("TALVIREN_SHOTS");
  const std::string shots_dir = shots_env ? shots_env : "";
  if (shots_env) engine->events.Push({EngineEventType::Play, 0, 0, 0, 0});
  // Only a positive count turns fuzz mode on; anything else leaves the
  // program interactive and paced.
  int fuzz_left = ParseFuzzCount(EnvValue("TALVIREN_FUZZ"));
  const bool fuzz = fuzz_left > 0;
  FuzzInput fuzz_input;
  TriggerButtons triggers;
  std::vector<SDL_GameController*> controllers;
  std::vector<uint32_t> shot_buffer;
  SDL_Texture* texture = nullptr;
  int texture_w = 0, texture_h = 0;
  int shot = 0;
  auto last_update = std::chrono::steady_clock::now();

  for (long frame = 0;; ++frame) {
    // One frame's worth of random edges per frame, so the interface sees
    // them spread over the run like a player's input.
    if (fuzz) {
      if (fuzz_left <= 1) break;
      for (int i = 0; i < 3; ++i) {
        bool pressed;
        const int b = fuzz_input.Next(&pressed);
        app->OnButton(b, pressed ? 1 : 0);
      }
      --fuzz_left;
    }

    if (shots_env && frame > 43 && frame % 8 == 4) {
      if (shot >= kShotCount) break;
      app->SelectVoice(kShots[shot].voice);
      app->SetPage(static_cast<int>(kShots[shot].page));
      if (shot == kLockShot) app->lock_overlay_open = true;
      app->toast_timer = 0.0f;
      app->RebuildControls();
    }
    if (shots_env && frame > 43 && frame % 8 == 2 && shot < kShotCount) {
      TakeShot(*app, shots_dir, kShots[shot], shot_buffer, fonts);
      ++shot;
    }

    bool sdl_quit = false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT:
          sdl_quit = true;
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
          if (e.key.repeat) break;
          const int b = KeyToButton(e.key.keysym.sym);
          if (b >= 0) app->OnButton(b, e.type == SDL_KEYDOWN ? 1 : 0);
          break;
        }
        case SDL_CONTROLLERAXISMOTION: {
          bool pressed = false;
          const int b = triggers.OnAxis(e.caxis.axis, e.caxis.value, &pressed);
          if (b >= 0) app->OnButton(b, pressed ? 1 : 0);
          break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
          const int b = ControllerToButton(e.cbutton.button);
          if (b >= 0) app->OnButton(b, e.type == SDL_CONTROLLERBUTTONDOWN ? 1 : 0);
          break;
        }
        case SDL_CONTROLLERDEVICEADDED:
          if (SDL_IsGameController(e.cdevice.which)) {
            if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
              controllers.push_back(c);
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

    const auto update_start = std::chrono::steady_clock::now();
    double dt = Seconds(last_update, update_start);
    last_update = update_start;
    if (dt > 0.1) dt = 0.1;
    app->Update(static_cast<float>(dt));

    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer, &out_w, &out_h);
    if (!texture || out_w != texture_w || out_h != texture_h) {
      if (texture) SDL_DestroyTexture(texture);
      texture = out_w > 0 && out_h > 0
                    ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_STREAMING, out_w, out_h)
                    : nullptr;
      texture_w = out_w;
      texture_h = out_h;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (texture && SDL_LockTexture(texture, nullptr, &pixels, &pitch) == 0) {
      canvas->Bind(static_cast<uint32_t*>(pixels), texture_w, texture_h, pitch / 4);
      app->Draw(*canvas);
      SDL_UnlockTexture(texture);
      SDL_RenderClear(renderer);
      SDL_RenderCopy(renderer, texture, nullptr, nullptr);
      SDL_RenderPresent(renderer);
    }

    if (!fuzz) {
      const double elapsed_ms = Seconds(update_start, std::chrono::steady_clock::now()) * 1000.0;
      if (elapsed_ms < 33.333336) SDL_Delay(static_cast<Uint32>(33.333336 - elapsed_ms));
    }
    if (app->quit || sdl_quit) break;
  }

  std::printf("[talviren] shutting down\n");
  std::fflush(stdout);
  recorder->Stop();
  app->SaveOnQuit();
  if (device != 0) SDL_CloseAudioDevice(device);
  midi->Stop();
  for (SDL_GameController* c : controllers) SDL_GameControllerClose(c);
  if (texture) SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  canvas.reset();
  app.reset();
  midi.reset();
  recorder.reset();
  g_engine = nullptr;
  engine.reset();
  project.reset();
  return 0;
}

}  // namespace talv

int main(int, char**) { return talv::Run(); }
