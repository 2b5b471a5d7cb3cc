#pragma once
#include <atomic>
#include <chrono>
#include <thread>

#include "core/audio_engine.h"

namespace talv {

// Keeps the engine's time when no audio device plays it: a thread that pulls
// the engine as a device would, kFrames every kFrames / 48000 s by the steady
// clock, and drops what it gets. The transport, the pages, MIDI out and
// recordings then run as they do with sound. Like a device's callback it
// takes the project mutex only by try-lock (Pull) and never waits on the
// interface.
class AudioClock {
 public:
  static constexpr int kFrames = 512;
  static constexpr std::chrono::nanoseconds kPeriod{1'000'000'000LL * kFrames / kSampleRate};
  using TimePoint = std::chrono::steady_clock::time_point;

  AudioClock() = default;
  AudioClock(const AudioClock&) = delete;
  AudioClock& operator=(const AudioClock&) = delete;
  ~AudioClock() { Stop(); }

  void Start(AudioEngine* engine) {
    Stop();
    stop_.store(false);
    thread_ = std::thread([this, engine] { Run(engine); });
  }
  // Joins the thread; at most a period's wait.
  void Stop() {
    if (!thread_.joinable()) return;
    stop_.store(true);
    thread_.join();
  }

  // When the pull after the one due at `due` is due, `now` being the time
  // that pull ended: a period later, so that a late pull is made up at once;
  // but after a stall of more than a period, now: like a device after an
  // underrun the clock plays on from where it is, instead of making up every
  // missed pull in a burst.
  static TimePoint NextPull(TimePoint due, TimePoint now) {
    due += kPeriod;
    return now - due > kPeriod ? now : due;
  }

 private:
  void Run(AudioEngine* engine) {
    TimePoint due = std::chrono::steady_clock::now();
    while (!stop_.load()) {
      engine->Pull(buffer_, kFrames);
      due = NextPull(due, std::chrono::steady_clock::now());
      std::this_thread::sleep_until(due);
    }
  }

  std::thread thread_;
  std::atomic<bool> stop_{false};
  float buffer_[2 * kFrames] = {};
};

}  // namespace talv
