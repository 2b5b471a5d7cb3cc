/*
 * Loads the render path with ratchets, locks, sends and extra notes, then counts the allocations
 * made while 400 blocks are rendered.
 */
#include <gtest/gtest.h>

#include "core/audio_engine.h"
#include "core/relaxed.h"
#include "support/signal.h"

namespace talv {
namespace {

// The real engines, a busy pattern, and workers: the audio path never allocates.
TEST(AudioPath, RenderBlockAllocatesNothing) {
  auto* project = new Project();
  Settings settings;
  settings.midi_notes_out = 1;
  AudioEngine engine(project, &settings);
  project->Reset(engine.rack());
  for (auto& track : project->patterns[0].tracks)
    for (int s = 0; s < 16; s += 2) {
      track.steps[s].on = 1;
      track.steps[s].ratchet = 1 + s % 4;
      track.steps[s].locks[0] = 30000;
    }
  for (auto& m : project->mixer) m.send_a = m.send_b = m.send_c = 0.5f;
  engine.Start(2);
  float left[kBlockFrames], right[kBlockFrames];
  engine.events.Push({EngineEventType::Play, 0, 0, 0, 0});
  engine.RenderBlock(left, right);
  // Counting starts after the first block, so whatever Start and the block that takes the Play
  // event allocate is left out.
  testing::AllocationCounter allocations;
  allocations.Start();
  for (int b = 0; b < 400; ++b) {
    if (b % 50 == 0) engine.events.Push({EngineEventType::NoteOn, 7, 60, 100, 0});
    engine.RenderBlock(left, right);
  }
  EXPECT_EQ(allocations.Stop(), 0);
  // The engine was built on the raw project pointer, so its workers are shut down before the
  // project is freed.
  engine.worker_pool.Shutdown();
  delete project;
}

}  // namespace
}  // namespace talv
