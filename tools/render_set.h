#pragma once
// The renders two builds are compared by: every voice at every value of each
// of its choice parameters (a voice without one once), its other knobs at
// their defaults, all low and all high, playing notes 36, 60 and 96 (a drum
// kit its kick, its snare, then its hat and FM drum); the demo's mix and
// stems as a recording holds them; the demo's mix with send A in each mode at
// its best and plainest quality. render_engine writes them raw for a byte
// comparison, the render regression test reduces them to fingerprints.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/block_sink.h"
#include "core/engine.h"
#include "core/host.h"

namespace talv::tools {

struct Note {
  double time, length;
  int note;
  float velocity;
};

// Every parameter of the engine and the voice's common ones at its default.
void DefaultParams(const Engine& engine, float* params);

// Plays notes on one engine the way its voice does: 24-sample slices, the
// external input (a sine of input_hz) fed once per block; a negative pitch
// follows the notes.
void RenderNotes(Engine& engine, const float* params, const std::vector<Note>& notes, float pitch,
                 double input_hz, size_t frames, std::vector<float>& left, std::vector<float>& right);

// The demo as a recording of it holds it: the mix and the eight stems as the
// engine hands them to the recorder.
struct DemoTake final : BlockSink {
  void Push(const float* mix_left, const float* mix_right, const float* stems_left,
            const float* stems_right) override;
  std::vector<float> mix[2], stems[kVoiceCount][2];
};

// send_a_mode and send_a_quality (choice indexes) replace the demo's own
// when not negative.
void RenderDemoTake(int blocks, DemoTake& take, int send_a_mode = -1, int send_a_quality = -1);

// Seconds: the voices' notes start note_spacing apart and last 0.8 of it,
// and the render goes on for voice_tail after the last one is released, so
// that it holds the release.
struct RenderLengths {
  double note_spacing, voice_tail, demo, send_a;
};
// What render_engine writes for the byte comparison.
inline constexpr RenderLengths kComparisonLengths{0.5, 1.0, 16.0, 8.0};

// The set in groups that render on their own: voices 1 to 8, the demo, send A.
inline constexpr int kRenderGroupCount = kVoiceCount + 2;
std::string RenderGroupName(int group);  // "v1".."v8", "demo", "send_a"

// Renders a group's renders whose index in the group modulo `shards` is
// `shard`, handing each to `take` with its name (v2_p00_c05_k1, demo_mix,
// demo_3, demo_send_a_m1_q3) and what it plays in words.
using TakeFunction = std::function<void(const std::string& name, const std::string& label,
                                        const std::vector<float>& left, const std::vector<float>& right)>;
void RenderGroup(int group, const RenderLengths& lengths, const TakeFunction& take, int shard = 0,
                 int shards = 1);

}  // namespace talv::tools
