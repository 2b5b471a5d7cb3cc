#pragma once
#include <SDL.h>

#include <cstdio>
#include <string>

#include "app/audio_clock.h"
#include "core/audio_engine.h"
#include "ui/app.h"

namespace talv {

// Where the engine's sound goes: the default SDL audio device (48000 Hz,
// 32-bit float, stereo, 512 frames) or, when none opens, the clock that
// keeps its time without sound.
class AudioOutput {
 public:
  AudioOutput() = default;
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;
  ~AudioOutput() { Close(); }

  // Opens and starts the device; true when it plays. Otherwise the reason is
  // logged, the App shows it (the toast, and on the SYS page why) and the
  // clock runs the engine.
  bool Open(AudioEngine* engine, App* app) {
    // The audio subsystem starts here, not with the rest of SDL: without a
    // working audio driver the program still runs.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      subsystem_ = true;
      SDL_AudioSpec want{}, have{};
      want.freq = kSampleRate;
      want.format = AUDIO_F32SYS;
      want.channels = 2;
      want.samples = AudioClock::kFrames;
      want.callback = Callback;
      want.userdata = engine;
      device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
      if (device_ != 0) {
        std::printf("[talviren] audio %d Hz, %d frames\n", have.freq, have.samples);
        SDL_PauseAudioDevice(device_, 0);
        return true;
      }
    }
    const std::string why = SDL_GetError();
    std::fprintf(stderr, "[talviren] audio failed: %s\n", why.c_str());
    // Not a stop: the reason alone reads as one.
    std::fprintf(stderr,
                 "[talviren] runs on without sound and keeps time: the sequencer, MIDI out and "
                 "recordings work as with a device\n");
    app->ShowToast("NO AUDIO DEVICE");
    app->no_audio_device = true;
    app->audio_failure = why;
    clock_.Start(engine);
    return false;
  }

  // Stops the sound: the device closed, or the clock joined.
  void Close() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
    clock_.Stop();
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
  }

 private:
  static void Callback(void* engine, Uint8* stream, int length) {
    static_cast<AudioEngine*>(engine)->Pull(reinterpret_cast<float*>(stream), length / 8);
  }

  bool subsystem_ = false;
  SDL_AudioDeviceID device_ = 0;
  AudioClock clock_;
};

}  // namespace talv
