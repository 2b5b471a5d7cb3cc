#include <algorithm>
#include <cmath>
#include <cstring>
#include <bit>
#include <cstdint>
#include <numbers>

#include "core/audio_engine.h"
#include "core/relaxed.h"
#include "core/sleep.h"
#include "dsp/clamp.h"
#include "dsp/random.h"
#include "dsp/saturate.h"
#include "dsp/xorshift.h"

namespace talv {
namespace {

constexpr float kSliceSeconds = static_cast<float>(kSliceFrames) / kSampleRateF;
// Samples at or beyond this, or not finite, are engine faults and become 0.
constexpr float kMaxSample = 8.0f;
// The coupling's corner: far below any note, so kicks and basses keep their
// weight. Its gain is 1 at the top of the band.
constexpr float kDcCutoffHz = 5.0f;
constexpr float kDcPole = 1.0f - 2.0f * std::numbers::pi_v<float> * kDcCutoffHz / kSampleRateF;
constexpr float kDcGain = 0.5f * (1.0f + kDcPole);
// GLIDE below this knob value is off: the note jumps.
constexpr float kGlideOffKnob = 0.001f;
// The glide's time constant in seconds: kGlideSecondsAtFull * knob^2 +
// kGlideMinSeconds, the square giving the short glides most of the knob.
constexpr float kGlideSecondsAtFull = 1.5f;
constexpr float kGlideMinSeconds = 0.002f;
// DECAY and RELEASE fall exponentially with a time constant of this share
// of their knob's time in seconds (29 dB down at that time), and of at
// least kEnvelopeMinTau seconds.
constexpr float kEnvelopeTauShare = 0.3f;
constexpr float kEnvelopeMinTau = 0.0003f;
// A release ends, and the voice is idle, below this level (-66 dB).
constexpr float kReleaseEndLevel = 0.0005f;

void DrawRandom(LfoState& s) {
  s.random_state = dsp::XorshiftStep(s.random_state);
  s.previous_random = s.current_random;
  s.current_random = dsp::WordToBipolar<24>(s.random_state);
}

}  // namespace

void AudioEngine::ReleaseVoice(int v) {
  VoiceState& voice = voices[v];
  voice.held_count = 0;
  voice.engine->NoteOff();
  if (voice.env_stage != kEnvIdle) voice.env_stage = kEnvRelease;
  voice.gate = false;
}

void AudioEngine::NoteOn(int v, int n, bool from_sequencer, float velocity) {
  VoiceState& voice = voices[v];
  const VoiceParams& vp = project->voices[v];
  Wake(voice.sleep);
  for (int k = 0; k < kLfoCount; ++k) {
    if (Load(vp.lfos[k].retrigger)) {
      Store(voice.lfo[k].phase, 0.0f);
      DrawRandom(voice.lfo[k]);
    }
  }
  voice.velocity = velocity;
  Store(voice.note_flash, 1.0f);
  Engine* engine = voice.engine;
  if (engine->IsDrumKit()) {
    engine->NoteOn(from_sequencer ? (n & 15) : DrumNoteToLanes(n), velocity);
    voice.env_stage = kEnvAttack;
    voice.gate = true;
    return;
  }
  const float glide = Load(vp.params[engine->ParamCount() + kGlide]);
  bool legato = false;
  if (from_sequencer) {
    voice.held_notes[0] = n;
    voice.held_count = 1;
  } else if (voice.held_count > 0) {
    legato = glide > kGlideOffKnob;
    int kept = 0;
    for (int i = 0; i < voice.held_count; ++i)
      if (voice.held_notes[i] != n) voice.held_notes[kept++] = voice.held_notes[i];
    voice.held_count = kept;
    if (voice.held_count < 8) voice.held_notes[voice.held_count++] = n;
  } else {
    voice.held_notes[0] = n;
    voice.held_count = 1;
  }
  voice.target_note = static_cast<float>(n);
  if (!(glide > kGlideOffKnob)) voice.current_note = voice.target_note;
  if (legato) {
    voice.gate = true;
    return;
  }
  engine->NoteOn(n, velocity);
  voice.env_stage = kEnvAttack;
  voice.gate = true;
}

void AudioEngine::NoteOff(int v, int n, bool clear_all) {
  VoiceState& voice = voices[v];
  if (clear_all || n < 0) {
    ReleaseVoice(v);
    return;
  }
  if (voice.held_count > 0) {
    int kept = 0;
    for (int i = 0; i < voice.held_count; ++i)
      if (voice.held_notes[i] != n) voice.held_notes[kept++] = voice.held_notes[i];
    voice.held_count = kept;
    if (kept > 0) {
      voice.target_note = static_cast<float>(voice.held_notes[kept - 1]);
      return;
    }
  }
  ReleaseVoice(v);
}

void AudioEngine::PrepareLfos(int v, float bpm) {
  VoiceState& voice = voices[v];
  for (int k = 0; k < kLfoCount; ++k) {
    const LfoSettings& settings_k = project->voices[v].lfos[k];
    LfoSettings l;
    l.shape = Load(settings_k.shape);
    l.sync = Load(settings_k.sync);
    l.rate = Load(settings_k.rate);
    const float offset = Load(settings_k.phase);
    LfoState& s = voice.lfo[k];
    if (l.rate != s.rate_of || l.sync != s.sync_of || bpm != s.bpm_of) {
      s.rate_hz = LfoRateHz(l, bpm);
      s.rate_of = l.rate;
      s.sync_of = l.sync;
      s.bpm_of = bpm;
    }
    s.shape = l.shape;
    s.offset = std::isfinite(offset) ? dsp::Clamp01(offset) : 0.0f;
  }
}

void AudioEngine::AdvanceLfos(int v, float dt, unsigned shaped) {
  VoiceState& voice = voices[v];
  for (int k = 0; k < kLfoCount; ++k) {
    LfoState& s = voice.lfo[k];
    float phase = s.phase + s.rate_hz * dt;
    while (phase >= 1.0f) {
      phase -= 1.0f;
      DrawRandom(s);
    }
    Store(s.phase, phase);
    if ((shaped >> k & 1u) == 0) continue;
    float p = phase + s.offset;
    if (p >= 1.0f) p -= 1.0f;
    Store(s.value, LfoShapeValue(s.shape, p, s.previous_random, s.current_random));
  }
}

namespace {

struct Modulation {
  float pitch = 0.0f;  // semitones
  float amp = 1.0f;
};

// The slice's parameter values before modulation: locks over stored values.
void LockedParams(const VoiceParams& vp, const VoiceState& voice, int n_params, float* x) {
  for (int p = 0; p < n_params; ++p)
    x[p] = voice.active_locks[p] != kNoLock ? LockValue(voice.active_locks[p]) : Load(vp.params[p]);
}

// The LFOs of a voice as one block routes them.
struct Routing {
  int count = 0;
  int lfo[kLfoCount];
  float depth[kLfoCount];
  int target[kLfoCount];
  // The LFOs whose values are used (bit k for LFO k).
  unsigned mask = 0;
};

Routing RouteLfos(const VoiceParams& vp) {
  Routing r;
  for (int k = 0; k < kLfoCount; ++k) {
    const float d = Load(vp.lfos[k].depth);
    const int t = Load(vp.lfos[k].target);
    if (d == 0.0f || t == -1 || !std::isfinite(d)) continue;
    r.lfo[r.count] = k;
    r.depth[r.count] = d;
    r.target[r.count] = t;
    ++r.count;
    r.mask |= 1u << k;
  }
  return r;
}

// The parameters of one slice: `base` (locks over stored values) with the
// LFOs added and every value clamped to 0..1. `clamped` holds base clamped,
// so that only the LFOs' targets are worked out anew.
Modulation Modulate(const Routing& r, const VoiceState& voice, int n_params, const float* base,
                    const float* clamped, float* x) {
  std::copy(clamped, clamped + n_params, x);
  for (int i = 0; i < r.count; ++i)
    if (r.target[i] >= 0 && r.target[i] < n_params) x[r.target[i]] = base[r.target[i]];
  Modulation m;
  for (int i = 0; i < r.count; ++i) {
    const float y = voice.lfo[r.lfo[i]].value;
    const float d = r.depth[i];
    const int t = r.target[i];
    if (t >= 0 && t < n_params) {
      x[t] += y * d * 0.5f;
    } else if (t == kLfoTargetPitch) {
      m.pitch += y * d * 12.0f;
    } else if (t == kLfoTargetAmp) {
      const float yd = d > 0.0f ? y : -y;
      m.amp *= 1.0f - 0.5f * std::fabs(d) * (1.0f - yd);
    }
  }
  for (int i = 0; i < r.count; ++i)
    if (r.target[i] >= 0 && r.target[i] < n_params) x[r.target[i]] = dsp::Clamp01(x[r.target[i]]);
  return m;
}

void Glide(VoiceState& voice, float glide) {
  if (glide <= kGlideOffKnob) {
    voice.current_note = voice.target_note;
  } else {
    voice.current_note += (voice.target_note - voice.current_note) *
                          (1.0f - std::exp(-kSliceSeconds / (kGlideSecondsAtFull * glide * glide + kGlideMinSeconds)));
  }
}

// One slice of the amplitude envelope; `common` holds the seven common
// parameters.
void AdvanceEnvelope(VoiceState& voice, const float* common) {
  const float dt = kSliceSeconds;
  switch (voice.env_stage) {
    case kEnvIdle: voice.env_level = 0.0f; break;
    case kEnvAttack: {
      voice.env_level += dt / std::max(KnobToSeconds(common[kAttack]), dt);
      if (voice.env_level >= 1.0f) {
        voice.env_level = 1.0f;
        voice.env_stage = kEnvDecay;
      }
      break;
    }
    case kEnvDecay: {
      const float d = KnobToSeconds(common[kDecay]);
      voice.env_level += (common[kSustain] - voice.env_level) *
                         (1.0f - std::exp(-dt / std::max(kEnvelopeTauShare * d, kEnvelopeMinTau)));
      break;
    }
    case kEnvRelease: {
      const float r = KnobToSeconds(common[kRelease]);
      voice.env_level *= std::exp(-dt / std::max(kEnvelopeTauShare * r, kEnvelopeMinTau));
      if (voice.env_level < kReleaseEndLevel) {
        voice.env_level = 0.0f;
        voice.env_stage = kEnvIdle;
      }
      break;
    }
  }
}

bool AmpEnvelopeOn(const float* common) { return ChoiceIndex(common[kAmpEnvelope], 2) != 0; }

float GainTarget(const VoiceState& voice, const float* common, float amp) {
  return AmpEnvelopeOn(common) ? voice.env_level * amp * (0.3f + 0.7f * voice.velocity) : amp;
}

// The largest of |x| over n values, worked out on the bits: the same value
// as a float maximum (for finite x), but a loop the compiler vectorises.
inline uint32_t AbsBits(float x) { return std::bit_cast<uint32_t>(x) & 0x7FFFFFFFu; }

struct SlicePeaks {
  float engine;  // what the coupling let through
  float out;     // |l| + |r| of the voice's output
};

// The gain ramp from `from` by `step` across the slice and the drive; a
// faulty result becomes 0. Also the peaks (on the coupled input and the
// output).
template <bool kDriven>
SlicePeaks GainAndDrive(float from, float step, float drive, float* __restrict out_l,
                        float* __restrict out_r) {
  const float pre = 1.0f + 8.0f * drive;
  const float post = 1.0f + 1.5f * drive;
  uint32_t engine_bits = 0, out_bits = 0;
  for (int n = 0; n < kSliceFrames; ++n) {
    engine_bits = std::max(engine_bits, std::max(AbsBits(out_l[n]), AbsBits(out_r[n])));
    const float gain = from + step * static_cast<float>(n + 1) / static_cast<float>(kSliceFrames);
    float l = out_l[n] * gain;
    float r = out_r[n] * gain;
    if constexpr (kDriven) {
      l = ClipInLanes(l * pre) / post;
      r = ClipInLanes(r * pre) / post;
    }
    l = std::fabs(l) < kMaxSample ? l : 0.0f;
    r = std::fabs(r) < kMaxSample ? r : 0.0f;
    out_l[n] = l;
    out_r[n] = r;
    out_bits = std::max(out_bits, AbsBits(std::fabs(l) + std::fabs(r)));
  }
  return {std::bit_cast<float>(engine_bits), std::bit_cast<float>(out_bits)};
}

// The voice's output stage over one rendered slice. The coupling removes
// what an engine leaves below the audio band (asymmetric shapes, drum tails)
// before the envelope could gate it into a thump; a faulty sample enters it
// as 0 so that it cannot poison the memory. Then the gain ramps to its
// target across the slice, drive shapes, and a faulty result becomes 0.
SlicePeaks OutputStage(VoiceState& voice, float gain_target, float drive, float* __restrict out_l,
                       float* __restrict out_r) {
  // One pole per channel, the two side by side in two lanes: a recursion,
  // sample after sample.
  using Stereo = float __attribute__((vector_size(8)));
  using StereoBits = uint32_t __attribute__((vector_size(8)));
  Stereo input = {voice.dc_left.input, voice.dc_right.input};
  Stereo output = {voice.dc_left.output, voice.dc_right.output};
  const StereoBits magnitude = {0x7FFFFFFFu, 0x7FFFFFFFu};
  for (int n = 0; n < kSliceFrames; ++n) {
    const Stereo raw = {out_l[n], out_r[n]};
    const Stereo size = std::bit_cast<Stereo>(std::bit_cast<StereoBits>(raw) & magnitude);
    const Stereo in = size < kMaxSample ? raw : Stereo{};
    output = kDcGain * (in - input) + kDcPole * output;
    input = in;
    out_l[n] = output[0];
    out_r[n] = output[1];
  }
  voice.dc_left = {input[0], output[0]};
  voice.dc_right = {input[1], output[1]};

  // The rest sample by sample independently, in lanes.
  const float from = voice.last_gain;
  const float step = gain_target - from;
  const SlicePeaks peaks = drive > 0.01f ? GainAndDrive<true>(from, step, drive, out_l, out_r)
                                         : GainAndDrive<false>(from, step, drive, out_l, out_r);
  voice.last_gain = gain_target;
  return peaks;
}

// The scope's ring holds only zeros once a voice has slept this many blocks
// in a row (and its trace shows them): more zeros change nothing.
constexpr int kScopeClearBlocks = VoiceState::kScopeRing / (kBlockFrames / 4) + 2;

// The trace is taken at the interface's frame rate (`shown`), and once more
// when the ring has filled with zeros.
void UpdateDisplay(VoiceState& voice, float peak, bool slept_block, bool shown) {
  Store(voice.note_flash, 0.9f * voice.note_flash);
  voice.slept_blocks = slept_block ? voice.slept_blocks + 1 : 0;
  if (voice.slept_blocks <= kScopeClearBlocks) {
    for (int i = 0; i < kBlockFrames; i += 4)
      voice.scope_ring.Push(0.5f * (voice.out_left[i] + voice.out_right[i]));
    if (shown || voice.slept_blocks == kScopeClearBlocks) voice.scope_ring.Capture(voice.scope);
  }
  Store(voice.meter, std::max(0.9f * voice.meter, 0.5f * peak));
}

bool SameBits(const float* a, const float* b, int n) { return std::memcmp(a, b, sizeof(float) * n) == 0; }

// Whether the slice's parameters could make a sleeping voice sound: any edit
// or lock might; LFOs and pitch only where the engine says a silent engine
// can sound at them; a muted voice whatever opens its amp envelope.
bool Stirs(const VoiceSleep& s, const Engine& engine, const float* base, const float* x, int count,
           float pitch) {
  if (!SameBits(base, s.base, count + kCommonParamCount)) return true;
  if (s.state == Sleep::kMuted) return !AmpEnvelopeOn(x + count);
  const bool moved = !SameBits(x, s.params, count) || !SameBits(&pitch, &s.pitch, 1);
  return moved && engine.SoundsWithoutNote(x);
}

}  // namespace

void AudioEngine::Wake(VoiceSleep& s) {
  s.state = Sleep::kAwake;
  s.silent_blocks = s.muted_blocks = 0;
}

// After a block rendered awake: counts how long the voice has had nothing to
// say and puts it to sleep after a while. Silent: no note, the envelope
// closed, the engine's own output below the floor (its resonators and
// reverbs have died). Muted: no note and the amp envelope holding the voice
// at exactly zero while its engine drones on at a steady level; a frozen
// drone resumes with another phase, where a frozen ring would ring on.
void AudioEngine::CountQuiet(int v, const float* base, const float* x, float pitch, float engine_peak,
                             float peak, bool heard) {
  VoiceState& voice = voices[v];
  VoiceSleep& s = voice.sleep;
  const int count = voice.engine->ParamCount();
  const bool still = !voice.gate && voice.env_stage == kEnvIdle && !heard;
  s.silent_blocks = still && engine_peak < kSilenceFloor ? s.silent_blocks + 1 : 0;
  if (still && AmpEnvelopeOn(x + count) && peak == 0.0f && voice.last_gain == 0.0f) {
    if (s.muted_blocks == 0) s.muted_first = s.muted_last = 0.0f;
    if (s.muted_blocks < kSteadyBlocks) s.muted_first = std::max(s.muted_first, engine_peak);
    if (s.muted_blocks >= kVoiceQuietBlocks - kSteadyBlocks)
      s.muted_last = std::max(s.muted_last, engine_peak);
    ++s.muted_blocks;
  } else {
    s.muted_blocks = 0;
  }
  if (!allow_sleep) return;
  if (s.silent_blocks >= kVoiceQuietBlocks) {
    s.state = Sleep::kSilent;
  } else if (s.muted_blocks >= kVoiceQuietBlocks) {
    s.muted_blocks = 0;
    if (s.muted_last < kSteadyRatio * s.muted_first) return;
    s.state = Sleep::kMuted;
  } else {
    return;
  }
  std::memcpy(s.base, base, sizeof(float) * (count + kCommonParamCount));
  std::memcpy(s.params, x, sizeof(float) * count);
  s.pitch = pitch;
}

int AudioEngine::ModSource(int v) const {
  const VoiceParams& vp = project->voices[v];
  float stored[kMaxVoiceParams] = {};
  const int n_params = VoiceParamCount(v);
  for (int p = 0; p < n_params; ++p) stored[p] = Load(vp.params[p]);
  int source = -1;
  if (!voices[v].engine->ModSourceVoice(stored, &source) || source < 0 || source >= kVoiceCount) return -1;
  return source;
}

bool AudioEngine::ApplyVoiceEvents(int v, int slice, int& next_event) {
  const VoiceEvent* queued = voice_events[v];
  bool locked = false;
  for (; next_event < voice_event_count[v] && queued[next_event].slice == slice; ++next_event) {
    const VoiceEvent& ev = queued[next_event];
    if (ev.kind == 1) {
      const ParamLock* locks = pending_locks[v][next_event];
      for (int p = 0; p < kMaxVoiceParams; ++p) Store(voices[v].active_locks[p], locks[p]);
      NoteOn(v, ev.note, true, ev.velocity);
      locked = true;
    } else {
      ReleaseVoice(v);
    }
  }
  return locked;
}

// A voice that slept through the last block and has nothing to stir it in
// this one (no note, no edit, no LFO it follows, no glide, nothing it hears)
// sleeps through this one as well, what it shows unchanged: only its LFOs
// move on.
bool AudioEngine::SoundlesslyAsleep(int v, bool followed, const float* base, const float* clamped) {
  VoiceState& voice = voices[v];
  const VoiceSleep& s = voice.sleep;
  const int count = voice.engine->ParamCount();
  const float pitch = voice.current_note + voice.pitch_bend;
  if (s.state == Sleep::kAwake || !s.slept_block || voice_event_count[v] > 0 || followed ||
      voice.current_note != voice.target_note || !SameBits(base, s.base, count + kCommonParamCount) ||
      !SameBits(clamped, s.params, count) || !SameBits(&pitch, &s.pitch, 1))
    return false;
  for (int slice = 0; slice < kSlicesPerBlock; ++slice)
    AdvanceLfos(v, kSliceSeconds, slice == kSlicesPerBlock - 1 && DisplayBlock() ? 0xFu : 0u);
  UpdateDisplay(voice, 0.0f, true, DisplayBlock());
  return true;
}

void AudioEngine::RenderVoice(int v) {
  VoiceState& voice = voices[v];
  const VoiceParams& vp = project->voices[v];
  Engine* engine = voice.engine;
  const int count = engine->ParamCount();
  const int n_params = count + kCommonParamCount;
  // The other voice's last block for an engine that listens to one, handed
  // over before the engine renders; a sleeping voice wakes to hear it.
  const int source = ModSource(v);
  const VoiceState* from = source >= 0 ? &voices[source] : nullptr;
  const bool heard = from && !from->prev_zero && !Silent(from->prev_left, from->prev_right, kBlockFrames);
  bool fed = false;
  if (heard || !allow_sleep) Wake(voice.sleep);

  // Stored values, locks and the LFOs' routing are read once per block (the
  // interface's edits land between blocks as well as anywhere), the locks
  // again when a note brings its step's.
  const Routing routing = RouteLfos(vp);
  PrepareLfos(v, tempo);
  float base[kMaxVoiceParams] = {};
  float clamped[kMaxVoiceParams] = {};
  auto read_params = [&] {
    LockedParams(vp, voice, n_params, base);
    for (int p = 0; p < n_params; ++p) clamped[p] = dsp::Clamp01(base[p]);
  };
  read_params();
  if (SoundlesslyAsleep(v, routing.count > 0, base, clamped)) return;

  int next_event = 0;
  float peak = 0.0f;
  float engine_peak = 0.0f;
  float x[kMaxVoiceParams] = {};
  float pitch = 0.0f;
  float amp = 1.0f;
  bool slept_block = true;
  for (int slice = 0; slice < kSlicesPerBlock; ++slice) {
    if (next_event < voice_event_count[v] && ApplyVoiceEvents(v, slice, next_event)) read_params();
    const bool last = slice == kSlicesPerBlock - 1;
    float* out_l = voice.out_left + kSliceFrames * slice;
    float* out_r = voice.out_right + kSliceFrames * slice;
    const bool asleep = voice.sleep.state != Sleep::kAwake;
    // Unless it was all zeros already.
    if (asleep && !voice.sleep.slept_block) {
      std::fill_n(out_l, kSliceFrames, 0.0f);
      std::fill_n(out_r, kSliceFrames, 0.0f);
    }
    if (asleep && slice > 0 && !last) {
      // Asleep the LFOs and the glide move on; what could stir the voice is
      // looked at in the first slice (the interface's edits) and the last.
      AdvanceLfos(v, kSliceSeconds, 0u);
      Glide(voice, x[count + kGlide]);
      continue;
    }
    // The values the slice uses; for the pages all of them, at the
    // interface's frame rate.
    const bool shown = last && DisplayBlock();
    AdvanceLfos(v, kSliceSeconds, shown ? 0xFu : routing.mask);
    const Modulation m = Modulate(routing, voice, n_params, base, clamped, x);
    amp = m.amp;
    const float* common = x + count;
    Glide(voice, common[kGlide]);
    pitch = voice.current_note + m.pitch + voice.pitch_bend;
    if (asleep && Stirs(voice.sleep, *engine, base, x, count, pitch)) Wake(voice.sleep);

    if (voice.sleep.state == Sleep::kAwake) {
      if (from && !fed) engine->SetExternalInput(from->prev_left, from->prev_right, kBlockFrames);
      fed = true;
      slept_block = false;
      engine->Render(x, out_l, out_r, kSliceFrames, pitch);
      AdvanceEnvelope(voice, common);
      const SlicePeaks p = OutputStage(voice, GainTarget(voice, common, m.amp), common[kDrive], out_l, out_r);
      engine_peak = std::max(engine_peak, p.engine);
      peak = std::max(peak, p.out);
    }
  }
  if (voice.sleep.state != Sleep::kAwake) {
    // Asleep the engine and its coupling stand still, to go on from there;
    // the envelope rests and the gain follows the last slice.
    AdvanceEnvelope(voice, x + count);
    voice.last_gain = GainTarget(voice, x + count, amp);
  }
  for (int p = 0; p < n_params; ++p) Store(voice.live_params[p], x[p]);
  UpdateDisplay(voice, peak, slept_block, DisplayBlock());
  voice.sleep.slept_block = slept_block;
  if (voice.sleep.state == Sleep::kAwake) CountQuiet(v, base, x, pitch, engine_peak, peak, heard);
}

}  // namespace talv
