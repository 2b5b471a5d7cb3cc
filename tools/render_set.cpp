/*
 * Turns single engines and the whole demo into float buffers and hands each grouped render to a
 * callback. RenderGroup sends voice groups to RenderVoice, which sets up parameters and plays them
 * through RenderNotes; the other groups go through RenderDemoTake, where an AudioEngine pushes its
 * blocks into a DemoTake. Grouped renders each get a fresh engine on a fresh thread, and a running
 * index decides which shard does which.
 */
#include "tools/render_set.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <thread>

#include "core/audio_engine.h"
#include "core/fx_params.h"
#include "core/param_descriptor.h"

namespace talv::tools {

// The common parameters sit directly behind the engine's own, so `params` needs room for
// ParamCount() + kCommonParamCount values.
void DefaultParams(const Engine& engine, float* params) {
  const int count = engine.ParamCount();
  for (int p = 0; p < count; ++p) params[p] = engine.ParamTable()[p].default_value;
  for (int p = 0; p < kCommonParamCount; ++p) params[count + p] = CommonParamTable()[p].default_value;
}

// The engine must already be initialised, since Init is not called here.
void RenderNotes(Engine& engine, const float* params, const std::vector<Note>& notes, float pitch,
                 double input_hz, size_t frames, std::vector<float>& left, std::vector<float>& right) {
  // The loop renders whole blocks, and the last may start just below `frames`; the extra block
  // gives it room, and the resize at the end cuts the surplus off.
  left.assign(frames + kBlockFrames, 0.0f);
  right.assign(frames + kBlockFrames, 0.0f);
  float in_l[kBlockFrames], in_r[kBlockFrames];
  int source = -1;
  const bool follow = pitch < 0.0f;
  // Sets the pitch heard before any note starts: that of the first note in the list, or 60 when
  // there are none.
  if (follow) pitch = notes.empty() ? 60.0f : static_cast<float>(notes.front().note);
  for (size_t block = 0; block < frames; block += kBlockFrames) {
    // The sine is computed from the absolute frame, block + i, so its phase runs on unbroken from
    // block to block.
    if (engine.ModSourceVoice(params, &source)) {
      for (int i = 0; i < kBlockFrames; ++i) {
        in_l[i] = in_r[i] = static_cast<float>(
            0.5 * std::sin(2.0 * std::numbers::pi * input_hz * static_cast<double>(block + i) / kSampleRate));
      }
      engine.SetExternalInput(in_l, in_r, kBlockFrames);
    }
    for (size_t s = block; s < block + kBlockFrames; s += kSliceFrames) {
      const double t0 = static_cast<double>(s) / kSampleRate;
      const double t1 = static_cast<double>(s + kSliceFrames) / kSampleRate;
      // Notes take effect at the start of the slice whose half-open span t0..t1 holds their time,
      // so a time on a boundary counts once. With notes listed in time order, one that ends in the
      // slice where the next starts is released before the new NoteOn.
      for (const Note& n : notes) {
        if (n.time + n.length >= t0 && n.time + n.length < t1) engine.NoteOff();
        if (n.time >= t0 && n.time < t1) {
          engine.NoteOn(n.note, n.velocity);
          // The pitch stays after NoteOff, so a release keeps its note's pitch until another note
          // starts.
          if (follow) pitch = static_cast<float>(n.note);
        }
      }
      engine.Render(params, &left[s], &right[s], kSliceFrames, pitch);
    }
  }
  left.resize(frames);
  right.resize(frames);
}

// The stems arrive one voice after another, kBlockFrames samples each, so voice v starts at v *
// kBlockFrames.
void DemoTake::Push(const float* mix_left, const float* mix_right, const float* stems_left,
                    const float* stems_right) {
  mix[0].insert(mix[0].end(), mix_left, mix_left + kBlockFrames);
  mix[1].insert(mix[1].end(), mix_right, mix_right + kBlockFrames);
  for (int v = 0; v < kVoiceCount; ++v) {
    const float* side[2] = {stems_left + v * kBlockFrames, stems_right + v * kBlockFrames};
    for (int c = 0; c < 2; ++c) stems[v][c].insert(stems[v][c].end(), side[c], side[c] + kBlockFrames);
  }
}

void RenderDemoTake(int blocks, DemoTake& take, int send_a_mode, int send_a_quality) {
  auto project = std::make_unique<Project>();
  Settings settings;
  AudioEngine engine(project.get(), &settings);
  project->Reset(engine.rack());
  project->LoadDemo(engine.rack());
  // Runs after LoadDemo so that the override replaces the demo's own setting. A choice index is
  // spread over 0..1: index 1 of four becomes 1/3, index 3 becomes 1.
  for (int p = 0; p < kGranularParamCount; ++p) {
    const ParamDescriptor& d = GranularParamTable()[p];
    const int choice = std::string(d.name) == "MODE" ? send_a_mode : std::string(d.name) == "QUALITY" ? send_a_quality : -1;
    if (choice >= 0) project->fx.granular[p] = static_cast<float>(choice) / static_cast<float>(d.choice_count - 1);
  }
  engine.Start(0);
  // Set before the first block is rendered, so the take holds the demo from its start; `left` and
  // `right` are overwritten each block and not kept.
  engine.recorder = &take;
  engine.events.Push({EngineEventType::Play, 0, 0, 0, 0});
  float left[kBlockFrames], right[kBlockFrames];
  for (int b = 0; b < blocks; ++b) engine.RenderBlock(left, right);
}

namespace {

// The random generators' word is one per thread: each render runs on a fresh
// thread, so that none depends on the renders before it.
template <class Render>
void OnFreshThread(Render render) {
  // Joining at once keeps the renders sequential and the caller's by-reference captures alive
  // while the thread uses them.
  std::thread(render).join();
}

const char* GranularChoice(const std::string& param, int choice) {
  for (int p = 0; p < kGranularParamCount; ++p) {
    const ParamDescriptor& d = GranularParamTable()[p];
    if (d.name == param) return d.choices[choice];
  }
  return "";
}

// Rounds down to whole blocks.
int Blocks(double seconds) { return static_cast<int>(seconds * kSampleRate / kBlockFrames); }

void RenderVoice(int v, const RenderLengths& lengths, const TakeFunction& take, int shard, int shards) {
  // Only read for its tables and names; the notes are played on a separate engine for each render.
  std::unique_ptr<Engine> probe(kDefaultEngineFactories[v]());
  // A drum kit's notes pick its lanes: the kick, the snare, the hat with the
  // FM drum.
  const bool kit = probe->IsDrumKit();
  const double s = lengths.note_spacing, length = 0.8 * s;
  const std::vector<Note> notes = {{0.0, length, kit ? 1 : 36, 0.8f},
                                   {s, length, kit ? 2 : 60, 1.0f},
                                   {2.0 * s, length, kit ? 12 : 96, 0.6f}};
  // The last note starts at 2s and lasts 0.8s, hence 2.8s. With a spacing of 0.5 and a tail of 1.0
  // that is 1.4 + 1.0 = 2.4 seconds.
  const size_t frames = static_cast<size_t>((2.8 * s + lengths.voice_tail) * kSampleRate);
  float defaults[kMaxVoiceParams] = {};
  DefaultParams(*probe, defaults);
  const int count = probe->ParamCount();
  std::vector<int> choices;  // the parameters looped over; -1 for none
  for (int p = 0; p < count; ++p) {
    const ParamDescriptor& d = probe->ParamTable()[p];
    // Requiring two choices also keeps the division by values - 1 below from dividing by zero.
    if (d.kind == ParamKind::Choice && d.choice_count >= 2) choices.push_back(p);
  }
  if (choices.empty()) choices.push_back(-1);
  std::vector<float> left, right;
  int index = 0;
  for (int p : choices) {
    const int values = p < 0 ? 1 : probe->ParamTable()[p].choice_count;
    for (int c = 0; c < values; ++c) {
      // Knobs at their defaults, then all low, then all high.
      for (int knobs = 0; knobs < 3; ++knobs) {
        // The index advances for skipped renders too, so all shards number them alike: with two
        // shards, shard 1 takes 1, 3, 5 and so on.
        if (index++ % shards != shard) continue;
        float params[kMaxVoiceParams];
        std::copy(defaults, defaults + kMaxVoiceParams, params);
        // Choice parameters and the common ones past `count` keep their defaults; the choice being
        // tested is set afterwards.
        for (int k = 0; k < count && knobs > 0; ++k) {
          if (probe->ParamTable()[k].kind != ParamKind::Choice) params[k] = knobs == 1 ? 0.15f : 0.85f;
        }
        char name[64];
        std::string label = std::string("voice ") + std::to_string(v + 1) + " " + probe->DisplayName();
        if (p >= 0) {
          params[p] = static_cast<float>(c) / static_cast<float>(values - 1);
          // The voice is numbered from 1, parameter and choice from 0: v2_p00_c05_k1 is the second
          // voice, first parameter, sixth choice, knobs low.
          snprintf(name, sizeof name, "v%d_p%02d_c%02d_k%d", v + 1, p, c, knobs);
          const ParamDescriptor& d = probe->ParamTable()[p];
          label += std::string(" ") + d.name + " " + d.choices[c];
        } else {
          snprintf(name, sizeof name, "v%d_k%d", v + 1, knobs);
        }
        label += knobs == 0 ? ", knobs at their defaults" : knobs == 1 ? ", knobs low" : ", knobs high";
        // A fresh engine too.
        OnFreshThread([&] {
          std::unique_ptr<Engine> engine(kDefaultEngineFactories[v]());
          engine->Init();
          RenderNotes(*engine, params, notes, -1.0f, 220.0, frames, left, right);
        });
        // Called on the caller's thread after the render has ended. The next render reuses both
        // buffers, so a callback that keeps the samples must copy them.
        take(name, label, left, right);
      }
    }
  }
}

}  // namespace

std::string RenderGroupName(int group) {
  if (group < kVoiceCount) return "v" + std::to_string(group + 1);
  return group == kVoiceCount ? "demo" : "send_a";
}

void RenderGroup(int group, const RenderLengths& lengths, const TakeFunction& take, int shard, int shards) {
  if (group < kVoiceCount) {
    RenderVoice(group, lengths, take, shard, shards);
  } else if (group == kVoiceCount) {
    // One render yields the mix and all stems together, so it cannot be split and shard 0 does it
    // alone.
    if (shard != 0) return;
    DemoTake demo;
    OnFreshThread([&] { RenderDemoTake(Blocks(lengths.demo), demo); });
    take("demo_mix", "the demo's mix", demo.mix[0], demo.mix[1]);
    for (int v = 0; v < kVoiceCount; ++v) {
      const std::string number = std::to_string(v + 1);
      take("demo_" + number, "the demo's stem " + number, demo.stems[v][0], demo.stems[v][1]);
    }
  } else {
    int index = 0;
    for (int mode = 0; mode < 4; ++mode) {
      for (int quality : {0, 3}) {
        // Quality varies fastest: with four shards, shard 1 takes indexes 1 and 5, which are modes
        // 0 and 2 at quality 3.
        if (index++ % shards != shard) continue;
        DemoTake send;
        OnFreshThread([&] { RenderDemoTake(Blocks(lengths.send_a), send, mode, quality); });
        char name[64];
        snprintf(name, sizeof name, "demo_send_a_m%d_q%d", mode, quality);
        take(name, std::string("the demo's mix, send A ") + GranularChoice("MODE", mode) + " " +
                       GranularChoice("QUALITY", quality),
             send.mix[0], send.mix[1]);
      }
    }
  }
}

}  // namespace talv::tools
