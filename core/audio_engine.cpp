#include "core/audio_engine.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>

#include "core/relaxed.h"
#include "dsp/clamp.h"
#include "dsp/denormals.h"

namespace talv {
namespace {

// Project values may come from files: use them clamped and finite, with the
// default in place of NaN.
constexpr auto Sane = dsp::ClampOr;

constexpr double kTicksPerQuarter = 96.0;
constexpr double kTicksPerBar = 4 * kTicksPerQuarter;
constexpr double kTicksPerSamplePerBpm = kTicksPerQuarter / kSamplesPerMinute;
constexpr double kTicksPerSlicePerBpm = kTicksPerSamplePerBpm * kSliceFrames;
// The load meter's step: 5 % of the block's share of real time.
constexpr float kLoadPerNanosecond = 0.05f / (kBlockFrames * 1e9f / kSampleRateF);

inline uint32_t AbsBits(float x) { return std::bit_cast<uint32_t>(x) & 0x7FFFFFFFu; }

// Adds one voice's block into the mix and the sends through its strip's
// gains, moving from `from` to `to` across the block when kRamp is set;
// writes its stems and returns their peak (worked out on the bits, so that
// the loop runs in lanes).
template <bool kRamp>
float MixVoice(const float* __restrict in_left, const float* __restrict in_right,
               const StripGains& from, const StripGains& to, float* __restrict stem_left,
               float* __restrict stem_right, float* __restrict left, float* __restrict right,
               float (*__restrict sends)[kBlockFrames]) {
  StripGains g = to;
  uint32_t peak = 0;
  for (int i = 0; i < kBlockFrames; ++i) {
    if constexpr (kRamp) {
      const float t = static_cast<float>(i + 1) / kBlockFrames;
      g = {from.left + (to.left - from.left) * t, from.right + (to.right - from.right) * t,
           from.send_a + (to.send_a - from.send_a) * t, from.send_b + (to.send_b - from.send_b) * t,
           from.send_c + (to.send_c - from.send_c) * t};
    }
    const float l = g.left * in_left[i];
    const float r = g.right * in_right[i];
    stem_left[i] = l;
    stem_right[i] = r;
    left[i] += l;
    right[i] += r;
    sends[0][i] += g.send_a * l;
    sends[1][i] += g.send_a * r;
    sends[2][i] += g.send_b * l;
    sends[3][i] += g.send_b * r;
    sends[4][i] += g.send_c * l;
    sends[5][i] += g.send_c * r;
    peak = std::max(peak, std::max(AbsBits(l), AbsBits(r)));
  }
  return std::bit_cast<float>(peak);
}

// The master's gain and curve over one channel of the block, the gain
// moving from `from` to `to` across it when kRamp is set; returns the peak
// (worked out on the bits, as MixVoice's).
template <bool kRamp>
float MasterChannel(float* __restrict out, float from, float to) {
  float g = to;
  uint32_t peak = 0;
  for (int i = 0; i < kBlockFrames; ++i) {
    if constexpr (kRamp) g = from + (to - from) * (static_cast<float>(i + 1) / kBlockFrames);
    const float x = ClipInLanes(out[i] * g);
    // Nothing non-finite may reach the output or the recorder.
    out[i] = std::isnan(x) ? 0.0f : x;
    peak = std::max(peak, AbsBits(out[i]));
  }
  return std::bit_cast<float>(peak);
}

}  // namespace

float MasterStage(float* out, float from, float to) {
  return from == to ? MasterChannel<false>(out, from, to) : MasterChannel<true>(out, from, to);
}

AudioEngine::AudioEngine(Project* project_record, Settings* settings_record)
    : AudioEngine(project_record, settings_record, kDefaultEngineFactories) {}

AudioEngine::AudioEngine(Project* project_record, Settings* settings_record,
                         const EngineFactory factories[8])
    : project(project_record), settings(settings_record) {
  std::memset(midi_note_voice, -1, sizeof midi_note_voice);
  std::fill_n(&pending_locks[0][0][0], sizeof pending_locks / sizeof(ParamLock), kNoLock);
  for (int v = 0; v < kVoiceCount; ++v) {
    VoiceState& voice = voices[v];
    voice.engine = factories[v]();
    voice.engine->Init();
    rack_.engines[v] = &infos_[v];
    for (auto& lock : voice.active_locks) lock = kNoLock;
    for (int k = 0; k < kLfoCount; ++k)
      voice.lfo[k].random_state = 0x9e3779b9u * static_cast<uint32_t>(4 * v + k + 1);
    track_step[v] = 0;
  }
}

AudioEngine::~AudioEngine() {
  worker_pool.Shutdown();
  for (auto& voice : voices) delete voice.engine;
}

void AudioEngine::Start(int workers) {
  fx_rack.Init();
  worker_pool.Start(workers);
}

const RackInfo& AudioEngine::rack() const {
  for (int v = 0; v < kVoiceCount; ++v) {
    const Engine& e = *voices[v].engine;
    const auto [colour, tag] = e.ColourAndTag();
    infos_[v] = {e.DisplayName(), e.Subtitle(), e.Description(), colour, tag, e.ParamTable(),
                 e.ParamCount(), e.DefaultAmpEnvelope(), e.IsDrumKit()};
  }
  return rack_;
}

void AudioEngine::Pull(float* out, int frames) {
  std::unique_lock<std::mutex> lock(project_mutex, std::try_to_lock);
  if (!lock.owns_lock()) {
    std::memset(out, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
    return;
  }
  int written = 0;
  while (written < frames) {
    if (block_read > kBlockFrames - 1) {
      RenderBlock(block_left, block_right);
      block_read = 0;
    }
    const int n = std::min(kBlockFrames - block_read, frames - written);
    for (int i = 0; i < n; ++i) {
      out[2 * (written + i)] = block_left[block_read + i];
      out[2 * (written + i) + 1] = block_right[block_read + i];
    }
    block_read += n;
    written += n;
  }
}

bool AudioEngine::MidiOut(int setting) const { return setting != 0 && !external_clock.load(); }

void AudioEngine::RenderBlock(float* left, float* right) {
  dsp::FlushDenormals();
  const auto start = std::chrono::steady_clock::now();

  // One read of the write count bounds the drain, so producers cannot keep
  // the audio thread here.
  const uint64_t limit = events.Written();
  EngineEvent e;
  while (events.PopUpTo(limit, &e)) HandleEvent(e);

  const bool clock_in = Load(settings->midi_clock_in) != 0;
  float bpm = Sane(Load(project->bpm), 20.0f, 300.0f, 120.0f);
  if (!clock_in)
    external_clock = false;
  else if (external_clock)
    bpm = Sane(external_tempo, 20.0f, 300.0f, 120.0f);
  Store(tempo, bpm);

  for (int& count : voice_event_count) count = 0;

  for (int s = 0; s < kSlicesPerBlock; ++s) {
    double from = song_position;
    double to = from + tempo * kTicksPerSlicePerBpm;
    const double bar_from = from;
    if (external_clock && clock_in && playing) {
      const double ext = external_position;
      if (from < ext - 8.0) {
        // A jump moves the play head without firing every step it skips.
        to = ext;
        from = ext;
      }
      // Never behind the last clock: a play head that fell back (a tempo
      // still being measured) catches up within the slice.
      to = std::clamp(to, ext, ext + 4.0);
      to = std::max(to, from);
    }
    if (playing) {
      const int queued = queued_pattern.load();
      if (queued >= 0 && std::floor(to / kTicksPerBar) > std::floor(bar_from / kTicksPerBar)) {
        current_pattern = queued;
        queued_pattern = -1;
        pattern_origin = std::floor(to / kTicksPerBar) * kTicksPerBar;
      }
      AdvanceSequencer(s, from, to);
      if (MidiOut(Load(settings->midi_clock_out))) {
        for (double g = std::ceil(from / 4.0) * 4.0; g < to; g += 4.0) {
          if (g > last_clock_out) {
            SendMidi(MakeMidiOut(1, 0xF8));
            last_clock_out = g;
          }
        }
      }
      song_position = to;
    }
    sample_clock += kSliceFrames;
  }

  if (midi_activity.load() > 0) midi_activity.fetch_sub(1);

  // The voices, and beside them the rack's work that does not wait for the
  // mix. With at most one job that has anything to do the workers are left
  // asleep: the jobs run here, in the same order.
  auto job = [this](int k) {
    if (job_probe) job_probe(job_probe_context, k, true);
    if (k < kVoiceCount)
      RenderVoice(kJobOrder[k]);
    else
      fx_rack.Work();
    if (job_probe) job_probe(job_probe_context, k, false);
  };
  ++display_blocks_;
  if (BusyJobs() > 1) {
    worker_pool.ParallelFor(job, kJobCount);
  } else {
    for (int k = 0; k < kJobCount; ++k) job(k);
  }

  const bool voiced = Mix(left, right);
  fx_rack.allow_sleep = allow_sleep;
  fx_rack.Process(project->fx, sends[0], sends[1], sends[2], sends[3], sends[4], sends[5], tempo,
                  left, right, kBlockFrames);
  Master(left, right, !voiced && fx_rack.ReturnedNothing());

  if (recorder) {
    // Through the master's curve (at the mixer's gain), so a hot voice is
    // rounded off in its stem file as in the mix, not flattened by the
    // writer's hard clip.
    // A silent stem gives zeros, which its recorded copy may hold already.
    for (int v = 0; v < kVoiceCount; ++v) {
      if (stems_zero_[v] && recorded_zero_[v]) continue;
      recorded_zero_[v] = stems_zero_[v];
      for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kBlockFrames; ++i) recorded_stems[c][v][i] = ClipInLanes(stems[c][v][i]);
    }
    recorder->Push(left, right, &recorded_stems[0][0][0], &recorded_stems[1][0][0]);
  }

  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
  cpu_load = 0.95f * cpu_load.load() + kLoadPerNanosecond * static_cast<float>(elapsed);
}

int AudioEngine::BusyJobs() const {
  int busy = fx_rack.HasWork() ? 1 : 0;
  for (int v = 0; v < kVoiceCount; ++v)
    busy += voices[v].sleep.state == Sleep::kAwake || voice_event_count[v] > 0;
  return busy;
}

bool AudioEngine::Mix(float* left, float* right) {
  bool heard = false;
  std::memset(left, 0, sizeof(float) * kBlockFrames);
  std::memset(right, 0, sizeof(float) * kBlockFrames);
  std::memset(sends, 0, sizeof sends);
  bool solo = false;
  for (const auto& m : project->mixer) solo = solo || Load(m.solo) != 0;
  for (int v = 0; v < kVoiceCount; ++v) {
    const MixerStrip& m = project->mixer[v];
    VoiceState& voice = voices[v];
    float gain = 0.0f;
    if (Load(m.mute) == 0 && (!solo || Load(m.solo) != 0)) {
      const float level = Sane(Load(m.level), 0.0f, 1.0f, 0.75f);
      gain = level * level * 1.6f;
    }
    const float theta = Sane(Load(m.pan), 0.0f, 1.0f, 0.5f) * 1.5707963f;
    PanLaw& pan = pan_laws_[v];
    if (!(theta == pan.theta)) pan = {theta, std::cos(theta), std::sin(theta)};
    const float gl = gain * 1.4142135f * pan.cos;
    const float gr = gain * 1.4142135f * pan.sin;
    const StripGains g = {gl, gr, Sane(Load(m.send_a), 0.0f, 1.0f, 0.0f),
                          Sane(Load(m.send_b), 0.0f, 1.0f, 0.0f),
                          Sane(Load(m.send_c), 0.0f, 1.0f, 0.15f)};
    StripGains& from = mixed_gains_[v];
    if (!mixed_) from = g;
    float peak = 0.0f;
    if (voice.sleep.slept_block) {
      // Its silence adds nothing to the mix or the sends.
      if (!stems_zero_[v]) {
        std::memset(stems[0][v], 0, sizeof stems[0][v]);
        std::memset(stems[1][v], 0, sizeof stems[1][v]);
      }
    } else if (from == g) {
      peak = MixVoice<false>(voice.out_left, voice.out_right, from, g, stems[0][v], stems[1][v], left,
                             right, sends);
    } else {
      // A mute, level, pan, solo or send move glides over the block: in one
      // sample it would click, in the mix, the stems and the effects alike.
      peak = MixVoice<true>(voice.out_left, voice.out_right, from, g, stems[0][v], stems[1][v], left,
                            right, sends);
    }
    from = g;
    Store(voice.meter, std::max(0.9f * voice.meter, peak));
    stems_zero_[v] = voice.sleep.slept_block;
    if (!(voice.sleep.slept_block && voice.prev_zero)) {
      std::memcpy(voice.prev_left, voice.out_left, sizeof voice.prev_left);
      std::memcpy(voice.prev_right, voice.out_right, sizeof voice.prev_right);
    }
    voice.prev_zero = voice.sleep.slept_block;
    heard = heard || !voice.sleep.slept_block;
  }
  mixed_ = true;
  return heard;
}

void AudioEngine::Master(float* left, float* right, bool silent) {
  const float m = Sane(Load(project->master), 0.0f, 1.0f, 0.8f);
  const float g = m * m * 1.2f;
  // A level move glides over the block as a strip's does; a silent block
  // takes it whole.
  const float from = master_gain_ < 0.0f ? g : master_gain_;
  master_gain_ = g;
  float* channels[2] = {left, right};
  for (int c = 0; c < 2; ++c) {
    // A silent block is all zeros, and stays so.
    const float peak = silent ? 0.0f : MasterStage(channels[c], from, g);
    Store(master_meter[c], std::max(0.92f * master_meter[c], peak));
  }
  // Once its ring holds only zeros, more change nothing.
  silent_blocks_ = silent ? silent_blocks_ + 1 : 0;
  if (silent_blocks_ > kMasterScopeClearBlocks) return;
  for (int i = 0; i < kBlockFrames; i += 4) master_scope_ring.Push(0.5f * (left[i] + right[i]));
  // The trace at the interface's frame rate, and once the ring holds zeros.
  if (DisplayBlock() || silent_blocks_ == kMasterScopeClearBlocks) master_scope_ring.Capture(master_scope);
}

void AudioEngine::HandleEvent(const EngineEvent& e) {
  switch (e.type) {
    case EngineEventType::NoteOn:
      if (e.voice >= kVoiceCount) return;
      NoteOn(e.voice, e.a & 127, false, e.b / 127.0f);
      if (live_record && playing) RecordLiveNote(e.voice, e.a & 127, e.b / 127.0f);
      break;
    case EngineEventType::NoteOff:
      if (e.voice >= kVoiceCount) return;
      NoteOff(e.voice, e.a & 127, false);
      break;
    case EngineEventType::AllNotesOff:
      for (int v = 0; v < kVoiceCount; ++v) ReleaseVoice(v);
      break;
    case EngineEventType::Play: SetPlaying(true); break;
    case EngineEventType::Stop: SetPlaying(false); break;
    case EngineEventType::TogglePlay: SetPlaying(!playing); break;
    case EngineEventType::Continue: playing = true; break;
    case EngineEventType::MidiIn: HandleMidiMessage(e.a, e.b, e.c); break;
    case EngineEventType::SelectPattern:
      if (e.a >= kPatternCount) return;
      if (playing)
        queued_pattern = e.a;
      else
        current_pattern = e.a;
      break;
  }
}

void AudioEngine::SetPlaying(bool on) {
  if (playing == on) return;
  if (on) {
    last_clock_out = -1.0;
    if (external_clock && external_running && Load(settings->midi_clock_in) != 0) {
      // Rejoin the running master where it stands now: the last clock's
      // tick and the time since (none before its first clock), at most one
      // clock on. Steps it has passed stay silent; the next one plays on its
      // boundary.
      const double since = clock_marks_position ? 0.0 : sample_clock - last_clock_time;
      song_position = external_position + std::clamp(since * tempo * kTicksPerSamplePerBpm, 0.0, 4.0);
    } else {
      // A song of our own, or a master that has stopped: from the top.
      song_position = 0.0;
      external_position = 0.0;
    }
    // A restarted song starts its pattern too; a rejoined one keeps counting.
    if (pattern_origin > song_position) pattern_origin = 0.0;
    for (int v = 0; v < kVoiceCount; ++v) {
      voices[v].last_step = -1;
      for (int k = 0; k < kLfoCount; ++k)
        if (Load(project->voices[v].lfos[k].sync)) Store(voices[v].lfo[k].phase, 0.0f);
    }
    if (MidiOut(Load(settings->midi_clock_out))) SendMidi(MakeMidiOut(1, 0xFA));
    playing = true;
    return;
  }
  playing = false;
  ReleaseSequencerNotes();
  if (MidiOut(Load(settings->midi_clock_out))) SendMidi(MakeMidiOut(1, 0xFC));
  const int queued = queued_pattern.exchange(-1);
  if (queued >= 0) current_pattern = queued;
}

void AudioEngine::ReleaseSequencerNotes() {
  const bool notes_out = Load(settings->midi_notes_out) != 0;
  for (int v = 0; v < kVoiceCount; ++v) {
    VoiceState& voice = voices[v];
    if (voice.sounding_note >= 0 || voice.pending_off_tick >= 0.0) {
      ReleaseVoice(v);
      if (notes_out && voice.sounding_note >= 0)
        SendMidi(MakeMidiOut(3, 0x80 + v, voice.sounding_note, 0));
    }
    voice.pending_off_tick = -1.0;
    voice.sounding_note = -1;
    for (auto& lock : voice.active_locks) Store(lock, kNoLock);
  }
}

}  // namespace talv
