#include <algorithm>
#include <cmath>

#include "core/audio_engine.h"
#include "core/relaxed.h"
#include "dsp/clamp.h"
#include "dsp/random.h"
#include "dsp/xorshift.h"

namespace talv {
namespace {

int TrackLength(const Track& track) {
  const int l = Load(track.length);
  return l < 1 ? 1 : (l > kMaxSteps ? kMaxSteps : l);
}

float Swing(const Project& p) {
  const float s = Load(p.swing);
  return dsp::ClampOr(s, 0.5f, 0.75f, 0.5f);
}

int64_t Mod(int64_t a, int64_t b) { return ((a % b) + b) % b; }

// Step number of the bar line where the pattern began; every step length
// divides a bar, so it is whole.
int64_t FirstStep(double pattern_origin, double o) { return std::llround(pattern_origin / o); }

// Actual time of a step's first hit: swing on odd steps, then micro timing.
double HitTime(int64_t j, double o, double swing_offset, const Step& step) {
  return j * o + ((j & 1) ? swing_offset : 0.0) + Load(step.micro) * o / 24.0;
}

}  // namespace

void AudioEngine::AdvanceSequencer(int slice, double from, double to) {
  const Pattern& pattern = project->patterns[current_pattern.load() & (kPatternCount - 1)];
  const bool notes_out = Load(settings->midi_notes_out) != 0;
  const float swing = Swing(*project);
  for (int t = 0; t < kVoiceCount; ++t) {
    const Track& track = pattern.tracks[t];
    VoiceState& voice = voices[t];
    int& count = voice_event_count[t];
    const double o = StepTicks(Load(track.speed));
    const int length = TrackLength(track);
    const double w = o * (2.0 * swing - 1.0);
    const bool drum = voice.engine->IsDrumKit();

    if (voice.pending_off_tick >= 0.0 && voice.pending_off_tick < to) {
      if (count < kMaxVoiceEvents) voice_events[t][count++] = {static_cast<uint8_t>(slice), 0, -1, 0.0f};
      if (notes_out && voice.sounding_note >= 0)
        midi_out.Push(MakeMidiOut(3, 0x80 + t, voice.sounding_note, 0));
      voice.pending_off_tick = -1.0;
      voice.sounding_note = -1;
    }

    // Steps before the pattern began belong to the one it replaced.
    const int64_t origin = FirstStep(pattern_origin, o);
    const int64_t first = std::max<int64_t>(static_cast<int64_t>(std::floor(from / o)) - 1, origin);
    const int64_t last = static_cast<int64_t>(std::floor(to / o)) + 1;
    for (int64_t j = first; j <= last; ++j) {
      const int s = static_cast<int>(Mod(j - origin, length));
      const double nominal = j * o;
      if (from <= nominal && nominal < to) track_step[t] = s;
      const Step& step = track.steps[s];
      if (Load(step.on) == 0 || j == voice.last_step) continue;
      int n = Load(step.ratchet);
      n = n < 1 ? 1 : (n > 4 ? 4 : n);
      const double b = HitTime(j, o, w, step);
      for (int k = 0; k < n; ++k) {
        const double h = b + k * o / n;
        if (!(from <= h && h < to)) continue;
        if (k == 0) {
          const int probability = Load(step.probability);
          bool pass = true;
          if (probability < 100) {
            probability_state = dsp::XorshiftStep(probability_state);
            pass = static_cast<int>(dsp::WordToUnit<24>(probability_state) * 100.0f) < probability;
          }
          voice.step_passed = pass;
          if (!pass) continue;
        } else if (!voice.step_passed) {
          continue;
        }
        const int note = Load(step.note);
        const int velocity = Load(step.velocity);
        if (count < kMaxVoiceEvents - 1) {
          for (int p = 0; p < kMaxVoiceParams; ++p) pending_locks[t][count][p] = Load(step.locks[p]);
          voice_events[t][count++] = {static_cast<uint8_t>(slice), 1, static_cast<int16_t>(note),
                                      velocity / 127.0f};
        }
        int len = Load(step.length);
        len = len < 1 ? 1 : (len > 64 ? 64 : len);
        double gate = o / 4.0 * len;
        if (n >= 2) gate = std::min(gate, 0.6 * o / n);
        if (notes_out) {
          if (voice.sounding_note >= 0) midi_out.Push(MakeMidiOut(3, 0x80 + t, voice.sounding_note, 0));
          if (!drum) midi_out.Push(MakeMidiOut(3, 0x90 + t, note, velocity));
        }
        voice.sounding_note = drum ? -1 : note;
        voice.pending_off_tick = h + gate;
      }
    }
  }
}

void AudioEngine::RecordLiveNote(int v, int note, float velocity) {
  Track& track = project->patterns[current_pattern.load() & (kPatternCount - 1)].tracks[v];
  const int length = TrackLength(track);
  const double o = StepTicks(Load(track.speed));
  const double w = o * (2.0 * Swing(*project) - 1.0);
  // The step that sounds nearest: swing and micro timing move a hit from
  // half a step early to nearly a step late, so the candidates are the
  // step before this one through the one after next. A tie goes to the later.
  const int64_t origin = FirstStep(pattern_origin, o);
  const int64_t here = static_cast<int64_t>(std::floor(song_position / o));
  int64_t j = here;
  double nearest = INFINITY;
  for (int64_t k = std::max(here - 1, origin); k <= here + 2; ++k) {
    const Step& candidate = track.steps[Mod(k - origin, length)];
    const double distance = std::fabs(HitTime(k, o, w, candidate) - song_position);
    if (distance <= nearest) {
      nearest = distance;
      j = k;
    }
  }
  Step& step = track.steps[Mod(j - origin, length)];
  int value = note;
  if (voices[v].engine->IsDrumKit()) {
    value = DrumNoteToLanes(note);
    if (Load(step.on)) value |= Load(step.note);
  }
  Store(step.on, 1);
  Store(step.note, value);
  Store(step.velocity, std::clamp(static_cast<int>(velocity * 127.0f), 1, 127));
  // Compare with the step's real hit time so a recorded note cannot play twice.
  if (song_position < HitTime(j, o, w, step)) voices[v].last_step = j;
}

}  // namespace talv
