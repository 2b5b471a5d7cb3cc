#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "core/audio_engine.h"
#include "core/relaxed.h"

// The replacements below pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  if (g_counting) ++g_allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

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
  g_counting = true;
  for (int b = 0; b < 400; ++b) {
    if (b % 50 == 0) engine.events.Push({EngineEventType::NoteOn, 7, 60, 100, 0});
    engine.RenderBlock(left, right);
  }
  g_counting = false;
  EXPECT_EQ(g_allocations.load(), 0);
  engine.worker_pool.Shutdown();
  delete project;
}

}  // namespace
}  // namespace talv
