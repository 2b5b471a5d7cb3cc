#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/block_sink.h"
#include "core/clock_tempo.h"
#include "core/engine.h"
#include "core/engine_info.h"
#include "core/event_queue.h"
#include "core/fx_rack.h"
#include "core/project.h"
#include "core/scope_ring.h"
#include "core/voice_state.h"
#include "core/worker_pool.h"
#include "dsp/saturate.h"

namespace talv {

// dsp::RationalClip in a form the compiler runs in lanes, held within +-1:
// just below +-3 the curve rounds past full scale by one step, and the
// recorder's integer conversion and the meters rely on the bound. A NaN
// stays NaN.
inline float ClipInLanes(float x) {
  const float y = dsp::RationalSaturate(std::min(std::max(x, -3.0f), 3.0f));
  return std::min(std::max(y, -1.0f), 1.0f);
}

// The master over one channel of a block: its gain, gliding from `from` to
// `to` across the block when they differ, then the curve; nothing
// non-finite comes out. Returns the block's peak.
float MasterStage(float* out, float from, float to);

// One mixer strip's gains on its voice's way into the mix and the sends.
struct StripGains {
  float left, right, send_a, send_b, send_c;
  bool operator==(const StripGains&) const = default;
};

class AudioEngine {
 public:
  static constexpr int kJobOrder[8] = {3, 2, 5, 0, 1, 4, 7, 6};
  // The eight voices in kJobOrder, then the effect rack's work beside them.
  static constexpr int kJobCount = kVoiceCount + 1;

  AudioEngine(Project* project, Settings* settings);
  // Test seam: voice v hosts the engine made by factories[v].
  AudioEngine(Project* project, Settings* settings, const EngineFactory factories[8]);
  ~AudioEngine();
  AudioEngine(const AudioEngine&) = delete;
  AudioEngine& operator=(const AudioEngine&) = delete;

  void Start(int workers);
  void Pull(float* out, int frames);
  void RenderBlock(float* left, float* right);
  void HandleEvent(const EngineEvent& e);
  void SetPlaying(bool on);

  // What the hosted engines tell of themselves, for the project record and
  // the formats. Main thread.
  const RackInfo& rack() const;
  const ParamDescriptor* GetParamDescriptor(int voice, int index) const {
    return rack().Descriptor(voice, index);
  }
  // Voice parameter count: engine parameters plus the seven common ones.
  // Asked on the audio thread too, so it reads the engine, not rack()'s
  // cache, which the interface thread rewrites.
  int VoiceParamCount(int voice) const {
    return voices[voice].engine->ParamCount() + kCommonParamCount;
  }
  Engine* engine(int voice) const { return voices[voice].engine; }

  void NoteOn(int voice, int note, bool from_sequencer, float velocity);
  void NoteOff(int voice, int note, bool clear_all);
  void ReleaseVoice(int voice);
  // The four LFOs in two steps: once per block the settings, then per slice
  // the phases, with the values of the LFOs in `shaped` (bit k for LFO k).
  void PrepareLfos(int voice, float bpm);
  void AdvanceLfos(int voice, float dt, unsigned shaped);
  void RenderVoice(int voice);

  void AdvanceSequencer(int slice, double from, double to);
  void RecordLiveNote(int voice, int note, float velocity);
  void HandleMidiMessage(uint8_t status, uint8_t data1, uint8_t data2);

  // State shown by the interface.
  std::atomic<bool> playing{false};
  std::atomic<int> current_pattern{0};
  std::atomic<int> queued_pattern{-1};
  std::atomic<int> selected_voice{0};
  std::atomic<bool> live_record{false};
  std::atomic<int> track_step[8] = {};
  std::atomic<float> cpu_load{0.0f};
  std::atomic<int> midi_activity{0};
  std::atomic<bool> external_clock{false};
  float tempo = 120.0f;
  float master_meter[2] = {};
  float master_scope[256] = {};
  VoiceState voices[kVoiceCount];

  Project* project;
  Settings* settings;
  std::mutex project_mutex;
  EventQueue events;
  MidiOutQueue midi_out;
  WorkerPool worker_pool;
  FxRack fx_rack;
  BlockSink* recorder = nullptr;
  // Voices and sends with nothing to say stop rendering until something
  // could make them sound; what they render asleep is silence. Tests and
  // comparisons clear it to render everything always. Set between blocks.
  bool allow_sleep = true;
  // Bench seam: when set, called on the thread that runs each job k (0..8:
  // the voices in kJobOrder, then the rack's work), before (start true) and
  // after it.
  void (*job_probe)(void* context, int job, bool start) = nullptr;
  void* job_probe_context = nullptr;

  VoiceEvent voice_events[kVoiceCount][kMaxVoiceEvents];
  int voice_event_count[kVoiceCount] = {};
  // The locks of each note-on in voice_events, at the same index: every hit
  // of a block plays with its own step's locks.
  ParamLock pending_locks[kVoiceCount][kMaxVoiceEvents][kMaxVoiceParams];

  double song_position = 0.0;
  // The bar line (tick) where the current pattern began: its tracks count
  // their steps from there.
  double pattern_origin = 0.0;
  double last_clock_out = -1.0;
  double external_position = 0.0;
  double last_clock_time = 0.0;
  double sample_clock = 0.0;
  float external_tempo = 120.0f;
  ClockTempo clock_tempo;
  // Set by MIDI start and continue: the next clock marks the position.
  bool clock_marks_position = false;
  // The clock's master runs (between its start or continue and its stop).
  bool external_running = false;
  uint32_t probability_state = 0x01234567u;
  // Voice that got each incoming MIDI note-on (per channel), so its note-off
  // reaches the same voice even if the selection changed; -1 none.
  int8_t midi_note_voice[16][128];

  float block_left[kBlockFrames] = {};
  float block_right[kBlockFrames] = {};
  int block_read = kBlockFrames;
  float sends[6][kBlockFrames] = {};
  float stems[2][kVoiceCount][kBlockFrames] = {};
  // The stems as the recorder gets them: through the master's soft clip.
  float recorded_stems[2][kVoiceCount][kBlockFrames] = {};
  static constexpr int kMasterScopeRing = 1024;
  ScopeRing<kMasterScopeRing, 256, 2> master_scope_ring;

 private:
  // The voice whose last block the engine listens to, or -1.
  int ModSource(int voice) const;
  // Sleeps through the block if nothing could stir the voice; `followed`:
  // an LFO drives its pitch, amplitude or a parameter.
  bool SoundlesslyAsleep(int voice, bool followed, const float* base, const float* clamped);
  static void Wake(VoiceSleep& sleep);
  // Jobs of the coming block with anything to do: voices awake or with a
  // note, and the rack's work.
  int BusyJobs() const;
  void CountQuiet(int voice, const float* base, const float* params, float pitch, float engine_peak,
                  float peak, bool heard);
  // The voice's sequencer events of one slice, from `next_event` on; true
  // when a note brought its step's locks.
  bool ApplyVoiceEvents(int voice, int slice, int& next_event);
  // Returns whether any voice had anything in the block.
  bool Mix(float* left, float* right);
  // `silent`: the whole mix is zeros.
  void Master(float* left, float* right, bool silent);
  void ReleaseSequencerNotes();
  bool MidiOut(int setting) const;
  void SendMidi(MidiOutMessage m) { midi_out.Push(m); }

  // Each strip's gains as the last block ended: a change ramps from them
  // across the next block instead of stepping. None before the first block.
  StripGains mixed_gains_[kVoiceCount] = {};
  bool mixed_ = false;
  // The master's gain as the last block ended, likewise; none (negative)
  // before the first block.
  float master_gain_ = -1.0f;
  // Blocks rendered: the values only the pages show (the LFOs that no
  // parameter follows, the scopes' traces) are worked out every kDisplayEvery
  // blocks, about the interface's frame rate. Written between the blocks'
  // jobs.
  static constexpr unsigned kDisplayEvery = 8;
  unsigned display_blocks_ = 0;
  bool DisplayBlock() const { return (display_blocks_ & (kDisplayEvery - 1)) == 0; }
  // Each strip's pan angle with its cosine and sine, worked out when it
  // moves.
  struct PanLaw {
    float theta = -1.0f;
    float cos = 0.0f;
    float sin = 0.0f;
  };
  PanLaw pan_laws_[kVoiceCount];
  // Each voice's stems, and their copies through the master's curve, hold
  // only zeros.
  bool stems_zero_[kVoiceCount] = {true, true, true, true, true, true, true, true};
  bool recorded_zero_[kVoiceCount] = {true, true, true, true, true, true, true, true};
  // Silent blocks in a row at the master, and how many of them fill its
  // scope's ring with zeros (and its trace shows them).
  int silent_blocks_ = 0;
  static constexpr int kMasterScopeClearBlocks = kMasterScopeRing / (kBlockFrames / 4) + 2;

  // Read afresh on every rack() call: cheap, and a test engine may change.
  mutable EngineInfo infos_[kVoiceCount] = {};
  mutable RackInfo rack_ = {};
};

}  // namespace talv
