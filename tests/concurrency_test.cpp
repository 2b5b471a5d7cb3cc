#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/audio_engine.h"
#include "core/project_format.h"
#include "core/relaxed.h"
#include "support/test_engine.h"

namespace talv {
namespace {

// Blocks render on one thread while another edits the project in place and
// pushes events, as the interface does; built under ThreadSanitizer in CI.
TEST(Concurrency, EditsAndEventsWhileRendering) {
  auto* project = new Project();
  Settings settings;
  AudioEngine engine(project, &settings);
  project->Reset(engine.rack());
  engine.Start(2);
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    float out[2 * kBlockFrames];
    while (!stop) engine.Pull(out, kBlockFrames / 2 + 7);
  });
  for (int i = 0; i < 3000; ++i) {
    const int v = i % kVoiceCount;
    Store(project->voices[v].params[i % 16], (i % 100) / 100.0f);
    Store(project->voices[v].lfos[i % 4].depth, 0.5f);
    Store(project->voices[v].lfos[i % 4].target, static_cast<int16_t>(i % 20));
    Store(project->mixer[v].level, 0.6f);
    Store(project->mixer[v].solo, static_cast<uint8_t>(i % 2));
    Step& step = project->patterns[0].tracks[v].steps[i % 16];
    Store(step.on, static_cast<uint8_t>(1));
    Store(step.locks[2], static_cast<ParamLock>(i));
    Store(project->bpm, 60.0f + i % 100);
    Store(project->fx.echo[0], 0.5f);
    engine.events.Push({EngineEventType::NoteOn, static_cast<uint8_t>(v), 60, 100, 0});
    engine.events.Push({EngineEventType::NoteOff, static_cast<uint8_t>(v), 60, 0, 0});
    if (i % 500 == 0) engine.events.Push({EngineEventType::TogglePlay, 0, 0, 0, 0});
    engine.selected_voice = v;
    engine.live_record = i % 3 == 0;
    if (i % 1000 == 999) {
      std::lock_guard<std::mutex> lock(engine.project_mutex);
      project->Reset(engine.rack());
    }
  }
  stop = true;
  audio.join();
  engine.worker_pool.Shutdown();
  delete project;
}

// Saving reads the project on the interface thread while the audio thread
// writes into it: live-recorded notes into steps, MIDI controllers into
// parameters, LFO depth, level and pan.
TEST(Concurrency, SavesWhileLiveRecordingAndMidiControllersWrite) {
  testing::TestRig rig(2);
  AudioEngine& engine = rig.engine;
  engine.live_record = true;
  engine.events.Push({EngineEventType::Play, 0, 0, 0, 0});
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    float out[2 * kBlockFrames];
    while (!stop) engine.Pull(out, kBlockFrames);
  });
  auto midi = [&](int status, int d1, int d2) {
    engine.events.Push({EngineEventType::MidiIn, 0, static_cast<uint8_t>(status),
                        static_cast<uint8_t>(d1), static_cast<uint8_t>(d2)});
  };
  for (int i = 0; i < 300; ++i) {
    const int v = i % kVoiceCount;
    const uint8_t note = static_cast<uint8_t>(36 + i % 48);
    engine.selected_voice = v;
    engine.events.Push({EngineEventType::NoteOn, static_cast<uint8_t>(v), note, 100, 0});
    engine.events.Push({EngineEventType::NoteOff, static_cast<uint8_t>(v), note, 0, 0});
    for (int cc : {16, 1, 7, 10}) midi(0xB0, cc, i % 128);
    const std::string text = SerializeProject(rig.project, engine.rack());
    ASSERT_EQ(text.rfind("end\n"), text.size() - 4);
  }
  stop = true;
  audio.join();
  // The notes went into the pattern while it was saved.
  int recorded = 0;
  for (const Track& track : rig.project.patterns[0].tracks)
    for (const Step& step : track.steps) recorded += Load(step.on);
  EXPECT_GT(recorded, 0);
}

}  // namespace
}  // namespace talv
