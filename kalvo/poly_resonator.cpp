#include "kalvo/poly_resonator.h"

#include <algorithm>

#include "dsp/clamp.h"
#include "dsp/low_cut.h"
#include "dsp/semitones.h"
#include "dsp/tan_pi.h"

namespace kalvo {

static_assert(kModelGains.size() == PolyResonator::kModelCount);

namespace {

constexpr NoteTracker::Speeds kTrackerSpeeds = {0.5f, 0.05f, 0.05f, 0.01f};
constexpr float kStringDispersion = 0.25f;
constexpr float kBlocksPerSecond = kSampleRate / kMaxBlock;
constexpr float kRingingCutoff = 10.0f / kSampleRate;  // exciter of the voices not struck
constexpr float kDcPole = 0.9998f;
// Semitones between voice i and voice 0 when it joins, or follows it unstruck.
constexpr float kVoiceDetune = 0.05f;
// A pluck's burst of noise reaches below the audio band as far as into it,
// and each string's loop keeps a mode at or just above DC that the pluck
// rings into a swell. The string models' outputs pass two poles at this
// share of the lowest string's fundamental, flat above.
constexpr float kStringsHighPassShare = 0.3f;
// FM VOICE's operators at a half ratio (STRUCTURE 0) put a sideband on
// 0 Hz, and the feedback at high POSITION an offset, each following the
// note's envelope: a low cut under the lowest operator takes them out.

// (2 - z) z: a gentle curve up from 0 to 1.
float Bend(float z) { return (2.0f - z) * z; }

}  // namespace

void PolyResonator::Init(int16_t* effect_memory) {
  polyphony_ = 1;
  model_ = kModal;
  active_ = 0;
  for (Voice& v : voices_) v = Voice{};
  tracker_.Init(kTrackerSpeeds, 69.0f);
  reverb_.Init(effect_memory);
  Restart();
}

void PolyResonator::SetPolyphony(int polyphony) {
  polyphony = polyphony >= 4 ? 4 : (polyphony >= 2 ? 2 : 1);
  if (polyphony == polyphony_) return;
  for (int i = polyphony_; i < polyphony; ++i)
    voices_[i].note = voices_[0].note + kVoiceDetune * static_cast<float>(i);
  polyphony_ = polyphony;
  reconfigure_ = true;
}

void PolyResonator::SetModel(int model) {
  model = std::clamp(model, 0, kModelCount - 1);
  if (model == model_) return;
  model_ = model;
  reconfigure_ = true;
}

void PolyResonator::Restart() {
  reconfigure_ = true;
  for (Voice& v : voices_) {
    v.exciter.Reset();
    v.dc_in = v.dc_out = 0.0f;
    v.plucker.Clear();
  }
  reverb_.Clear();
  low_cut_.Reset();
  limiter_ = Limiter{};
}

void PolyResonator::ConfigureModel() {
  if (model_ == kModal) {
    const int resolution = ((64 / polyphony_) & ~1) - 4;
    for (Voice& v : voices_) {
      v.modal.Init();
      v.modal.resolution = resolution;
    }
  } else if (model_ == kFmVoice) {
    for (Voice& v : voices_) v.fm.Init();
  } else {
    const bool dispersion_on = model_ == kInharmonicString || model_ == kStringVerb;
    for (dsp::WaveguideString& s : strings_) s.Init(kSampleRate, dispersion_on, kStringDispersion);
    for (int k = 0; k < kStringCount; ++k) {
      const float g = kStringLfoRates[k] / kBlocksPerSecond;
      const float c = 16.0f * (0.25f - g) * (0.5f + 2.0f * g);
      lfos_[k] = {c * 0.25f, 0.5f, c};
    }
    for (Voice& v : voices_) v.plucker.Clear();
  }
  if (active_ >= polyphony_) active_ = 0;
}

void PolyResonator::Process(const PlayState& play, const ResonatorPatch& patch, float* out, float* aux,
                            size_t n) {
  n = std::min<size_t>(n, kMaxBlock);
  if (reconfigure_) {
    ConfigureModel();
    reconfigure_ = false;
  }

  const bool strum = play.strum != 0;
  tracker_.Track(play.note, strum);
  if (strum) {
    voices_[active_].note = tracker_.Earlier();
    active_ = (active_ + 1) % polyphony_;
    voices_[active_].struck = true;
  }
  voices_[active_].note = tracker_.fast();
  // A voice not struck yet has no note of its own, yet FM VOICE sounds it
  // from DAMPING 0.9 up: it follows the played note, as a voice joining
  // does, rather than the cleared state's note 0 (16 Hz at TUNE's centre).
  for (int i = 0; i < polyphony_; ++i) {
    if (!voices_[i].struck) voices_[i].note = tracker_.fast() + kVoiceDetune * static_cast<float>(i);
  }

  std::fill(out, out + n, 0.0f);
  std::fill(aux, aux + n, 0.0f);
  const float b = dsp::Clamp01(patch.brightness);
  const float exciter_shift = dsp::SemitonesToRatio(96.0f * b * (2.0f - b) - 48.0f);
  const float tonic = ClampPitch(play.transpose);

  float pitches[kMaxVoices], cutoffs[kMaxVoices];
  float low_cut = 0.0f;  // cycles per sample; 0: none
  for (int i = 0; i < polyphony_; ++i) {
    pitches[i] = ClampPitch(voices_[i].note + play.transpose);
    const float frequency = PitchToFrequency(pitches[i]);
    cutoffs[i] = i == active_ ? std::min(frequency * exciter_shift, 0.499f) : kRingingCutoff;
    voices_[i].exciter.Set(dsp::TanPi3(cutoffs[i]), 2.0f / 3.0f);
  }
  switch (model_) {
    case kModal:
      for (int i = 0; i < polyphony_; ++i)
        RenderModalVoice(i, strum && i == active_, PitchToFrequency(pitches[i]), patch, cutoffs[i], n);
      break;
    case kFmVoice: {
      float lowest = 0.5f;  // cycles per sample: above any operator
      for (int i = 0; i < polyphony_; ++i) {
        RenderFmVoice(i, strum && i == active_, PitchToFrequency(pitches[i]), patch, n);
        lowest = std::min(lowest, voices_[i].fm.LowestFrequency());
      }
      low_cut = dsp::LowCutCorner(lowest, kSampleRate);
      break;
    }
    default:
      low_cut = kStringsHighPassShare *
                RenderStringVoices(strum, pitches, cutoffs, tonic, play.chord, patch, n);
      break;
  }

  for (int i = 0; i < polyphony_; ++i) {
    const float* const voice_out = voice_out_[i];
    const float* const voice_aux = voice_aux_[i];
    if (polyphony_ == 1) {
      for (size_t k = 0; k < n; ++k) {
        out[k] += voice_out[k];
        aux[k] += voice_aux[k];
      }
    } else {
      float* const side = (i & 1) ? aux : out;
      for (size_t k = 0; k < n; ++k) side[k] += voice_out[k] - voice_aux[k];
    }
  }

  // The strings' low cut before the reverb, which would carry a swell on.
  if (model_ != kFmVoice) LowCut(low_cut, out, aux, n);

  if (model_ == kStringVerb) {
    const float p = dsp::Clamp01(patch.position);
    const float d = dsp::Clamp01(patch.damping);
    for (size_t k = 0; k < n; ++k) {
      const float o = out[k];
      const float a = aux[k];
      out[k] = a + p * (o - a);
      aux[k] = o + p * (a - o);
    }
    reverb_.amount = 0.1f + 0.5f * d;
    reverb_.input_gain = 0.2f;
    reverb_.time = 0.35f + 0.63f * d;
    reverb_.diffusion = 0.625f;
    reverb_.low_pass = 0.3f + 0.6f * b;
    reverb_.Process(out, aux, n);
    for (size_t k = 0; k < n; ++k) aux[k] = -aux[k];
  }

  limiter_.Process(kModelGains[model_], out, aux, n);
  // FM VOICE's after the limiter, so that its level follows the same peaks
  // and all above the cut sounds as it did.
  if (model_ == kFmVoice) LowCut(low_cut, out, aux, n);
}

void PolyResonator::LowCut(float cutoff, float* out, float* aux, size_t n) {
  if (cutoff <= 0.0f) {
    low_cut_.Reset();
    return;
  }
  // A copy the loop keeps in registers: the outputs could alias the states.
  dsp::Svf<2> high_pass = low_cut_;
  high_pass.Set(dsp::TanPi3(cutoff), dsp::kSvfButterworth);
  for (size_t k = 0; k < n; ++k) {
    out[k] = high_pass.Process(out[k], 0).hp;
    aux[k] = high_pass.Process(aux[k], 1).hp;
  }
  low_cut_ = high_pass;
}

void PolyResonator::RenderModalVoice(int i, bool strummed, float frequency,
                                     const ResonatorPatch& patch, float cutoff, size_t n) {
  Voice& v = voices_[i];
  std::fill(excitation_, excitation_ + n, 0.0f);
  // A darker exciter strikes harder, so the level holds.
  if (strummed) excitation_[0] += 0.25f * dsp::SemitonesToRatio(24.0f * cutoff * cutoff) / cutoff;
  for (size_t k = 0; k < n; ++k) excitation_[k] = v.exciter.Process(excitation_[k]).lp;
  const float b = dsp::Clamp01(patch.brightness);
  v.modal.frequency = frequency;
  v.modal.structure = patch.structure;
  v.modal.brightness = b * b;
  v.modal.position = patch.position;
  v.modal.damping = patch.damping;
  v.modal.Process(excitation_, voice_out_[i], voice_aux_[i], n);
}

void PolyResonator::RenderFmVoice(int i, bool strummed, float frequency, const ResonatorPatch& patch,
                                  size_t n) {
  FmVoice& fm = voices_[i].fm;
  if (strummed) fm.Strike();
  fm.frequency = frequency;
  fm.structure = patch.structure;
  fm.brightness = patch.brightness;
  fm.damping = patch.damping;
  fm.position = patch.position;
  fm.Process(voice_out_[i], voice_aux_[i], n);
}

void PolyResonator::Pluck(int i, bool strummed, float frequency, float position, float cutoff, size_t n) {
  Voice& v = voices_[i];
  if (strummed) {
    const float length = (0.9f * position + 0.05f) / frequency;
    v.plucker.Pluck(length, 0.8f - 0.8f * position, std::min(8.0f * cutoff, 0.499f));
  }
  v.plucker.Process(plucked_, n);
  std::fill(excitation_, excitation_ + n, 0.0f);
  for (size_t k = 0; k < n; ++k) {
    const float x = excitation_[k] + plucked_[k];
    v.dc_out = kDcPole * v.dc_out - v.dc_in + x;
    v.dc_in = x;
    excitation_[k] = v.dc_out;
  }
}

float PolyResonator::RenderStringVoices(bool strum, const float* pitches, const float* cutoffs,
                                        float tonic, int chord, const ResonatorPatch& patch, size_t n) {
  const bool sympathetic = model_ == kSympathetic || model_ == kSympatheticQuantized;
  const int count = sympathetic ? kStringCount / polyphony_ : 1;
  const float position = dsp::Clamp01(patch.position);
  const float s = dsp::Clamp01(patch.structure);
  float dispersion = 0.0f;
  if (s < 0.24f)
    dispersion = 4.166f * s - 0.99983996f;
  else if (s > 0.26f)
    dispersion = 1.35135f * s - 0.35135096f;
  const float b = dsp::Clamp01(patch.brightness);
  const float d = dsp::Clamp01(patch.damping);
  const float b2 = Bend(Bend(b));
  const float glide = dsp::SemitonesToRatio(36.0f * b2 - 36.0f);
  const float damping_j = 0.27f * d + 0.7f;
  const float spread = 0.45f - 0.9f * (position > 0.5f ? position - 0.5f : 0.5f - position);
  auto step_lfo = [this](int k) {
    StringLfo& lfo = lfos_[k];
    const float value = lfo.y1;
    const float next = lfo.c * lfo.y1 - lfo.y0;
    lfo.y0 = lfo.y1;
    lfo.y1 = next;
    return value;
  };

  // Every voice's first string, side by side: each plays its voice's pluck
  // and excites the voice's other strings.
  float targets[kMaxVoices][kStringCount];
  float lowest = 0.5f;  // cycles per sample: above every string
  dsp::StringLanes first(n, polyphony_);
  for (int i = 0; i < polyphony_; ++i) {
    const float frequency = PitchToFrequency(pitches[i]);
    if (count == 1) {
      targets[i][0] = frequency;
    } else {
      float notes[kStringCount];
      const float parameter = model_ == kSympathetic ? s : static_cast<float>(std::clamp(chord, 0, kChordCount - 1) + 2);
      ComputeSympatheticNotes(pitches[i], tonic, parameter, count, notes);
      for (int j = 0; j < count; ++j) targets[i][j] = PitchToFrequency(ClampPitch(notes[j]));
    }
    lowest = std::min(lowest, *std::min_element(targets[i], targets[i] + count));

    Pluck(i, strum && i == active_, frequency, position, cutoffs[i], n);
    std::fill(voice_out_[i], voice_out_[i] + n, 0.0f);
    std::fill(voice_aux_[i], voice_aux_[i] + n, 0.0f);

    step_lfo(i);
    dsp::WaveguideString& string = strings_[i];
    string.dispersion = dispersion;
    string.frequency = targets[i][0];
    string.brightness = b;
    string.damping = model_ == kStringVerb ? Bend(d) : d;
    string.position = position;
    first.Add(string, excitation_, voice_out_[i], voice_aux_[i]);
  }
  first.Finish();
  if (count == 1) return lowest;

  // The sympathetic strings take what their voice's first string played.
  dsp::StringLanes rest(n, polyphony_ * (count - 1));
  const float scale = 0.2f / static_cast<float>(count);
  for (int i = 0; i < polyphony_; ++i) {
    for (size_t t = 0; t < n; ++t) sympathetic_[t] = scale * (voice_out_[i][t] - voice_aux_[i][t]);
    for (int j = 1; j < count; ++j) {
      const int k = i + polyphony_ * j;
      const float lfo_value = step_lfo(k);
      dsp::WaveguideString& string = strings_[k];
      string.dispersion = dispersion;
      string.frequency += glide * (targets[i][j] - string.frequency);
      string.brightness = b2;
      string.damping = damping_j + (0.95f - damping_j) * static_cast<float>(j) / static_cast<float>(count);
      string.position = position + (lfo_value + 0.5f) * spread;
      rest.Add(string, sympathetic_, voice_out_[i], voice_aux_[i]);
    }
  }
  rest.Finish();
  return lowest;
}

void PolyResonator::ComputeSympatheticNotes(float base, float tonic, float parameter, int count,
                                            float* notes) const {
  if (parameter >= 2.0f) {
    const auto& chord = kSympatheticChords[ChordRow(polyphony_)][static_cast<int>(parameter) - 2];
    for (int j = 0; j < count; ++j) notes[j] = base + chord[j];
    return;
  }
  // Intervals picked by the parameter, nearly stepped with short glides.
  const float choices[9] = {tonic,     base - 12.0f, base - 7.01955f, base,       base + 7.01955f,
                            base + 12.0f, base + 19.01955f, base + 24.0f, base + 24.0f};
  auto pick = [&choices](float g) {
    const float x = 7.0f * dsp::Clamp01(g);
    const int k = static_cast<int>(x);
    const float t = x - static_cast<float>(k);
    float w;
    if (t < 0.5f) {
      float p = 2.0f * t;
      p *= p;
      p *= p;
      p *= p;
      w = 0.5f * p * p;
    } else {
      float p = 2.0f - 2.0f * t;
      p *= p;
      p *= p;
      p *= p;
      w = 1.0f - 0.5f * p * p;
    }
    return choices[k] + (choices[k + 1] - choices[k]) * w;
  };
  static constexpr float kDetune[4] = {0.013f, 0.011f, 0.007f, 0.017f};
  const int half = (count - 1) / 2;
  const int first_copy = count - half;
  notes[0] = base;
  if (first_copy < count) notes[first_copy] = base + 0.013f;
  float g = parameter;
  for (int l = 1; l < first_copy; ++l) {
    notes[l] = pick(g);
    if (first_copy + l < count) notes[first_copy + l] = notes[l] + kDetune[l % 4];
    g = 0.2f + 0.8f * g;
  }
}

}  // namespace kalvo
