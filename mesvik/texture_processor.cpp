/*
 * Runs the texture effect one block at a time over memory that Carve lays out for the current mode
 * and format. Prepare must follow Init and any mode change or reset before Process gives sound: it
 * re-carves or soft-switches, then feeds the correlator or the vocoder. Process mixes saturated
 * feedback into the input, lets ProcessPlayback fill the derived parameters and pick a player, and
 * sends the result through the effects to the dry/wet mix. previous_mode_ records which mode the
 * memory was last prepared for, and feedback_ links one block to the next.
 */
#include "mesvik/texture_processor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/clamp.h"
#include "dsp/fixed_point.h"
#include "dsp/float_to_short.h"
#include "dsp/saturate.h"
#include "dsp/semitones.h"
#include "mesvik/tables.h"

namespace mesvik {
namespace {

constexpr size_t kChannelBytes = TextureProcessor::kSmallBufferSize;
constexpr size_t kReverbOffset = sizeof(float) * Diffuser::kMemorySize;
constexpr size_t kCorrelatorOffset = kReverbOffset + sizeof(int16_t) * Reverb::kMemorySize;
static_assert(kCorrelatorOffset == 40960);
constexpr size_t kCorrelatorBytes = sizeof(uint32_t) * SignCorrelator::kWords;
constexpr size_t kWorkspaceBytes =
    kCorrelatorOffset + std::max(2 * kCorrelatorBytes, sizeof(int16_t) * PitchShifter::kMemorySize);
// In stereo the workspace is what the first channel leaves of the large buffer, 118784 - 65408 =
// 53376 bytes. Mono puts it in the small buffer, which is larger, so this check covers both.
static_assert(kWorkspaceBytes <= TextureProcessor::kLargeBufferSize - kChannelBytes);

// True when the recording can outlive the switch. SPECTRAL lays its own data over the same bytes,
// so entering or leaving it needs a fresh carve.
bool SoftSwitch(PlaybackMode from, PlaybackMode to) {
  return from != PlaybackMode::kSpectral && from != PlaybackMode::kNone &&
         to != PlaybackMode::kSpectral;
}

// Maps u = 0..1 onto entries 0..16; 0.5 reads entry 8.
float ReadFade(const std::array<float, kCrossfadeTableSize>& table, float u) {
  return dsp::InterpolateClamped(table.data(), table.size(), (kCrossfadeTableSize - 1) * u);
}

}  // namespace

// Only stores the buffers and leaves a reset pending; the first Prepare carves them. The processor
// keeps the pointers, so the buffers must outlive it.
void TextureProcessor::Init(void* large_buffer, size_t large_size, void* small_buffer,
                            size_t small_size) {
  large_buffer_ = static_cast<uint8_t*>(large_buffer);
  large_size_ = large_size;
  small_buffer_ = static_cast<uint8_t*>(small_buffer);
  small_size_ = small_size;
  channels_ = 2;
  low_fidelity_ = false;
  previous_mode_ = PlaybackMode::kNone;
  reset_pending_ = true;
  dry_wet_ = 0.0f;
  dry_wet_set_ = false;
  freeze_smoother_ = 0.0f;
  downsampler_.Init();
  upsampler_.Init();
  ResetFilters();
}

void TextureProcessor::ResetFilters() {
  feedback_high_pass_.Reset();
  output_high_pass_.Reset();
  output_low_pass_.Reset();
}

// Mono records into the whole large buffer and works in the small one. Stereo gives each channel
// one region and works in the rest of the large buffer. Either buffer can hold the float
// workspace, so both must be aligned for it; the offsets used are multiples of 4.
void TextureProcessor::Carve() {
  const bool mono = channels_ == 1;
  uint8_t* channel[2] = {large_buffer_, mono ? nullptr : small_buffer_};
  size_t bytes[2] = {mono ? large_size_ : kChannelBytes, mono ? 0 : small_size_};
  uint8_t* workspace = mono ? small_buffer_ : large_buffer_ + kChannelBytes;

  diffuser_.Init(reinterpret_cast<float*>(workspace));
  reverb_.Init(reinterpret_cast<int16_t*>(workspace + kReverbOffset));
  reverb_.input_gain = 0.2f;
  reverb_.diffusion = 0.7f;
  // The correlator (STRETCH) and the pitch shifter (LOOP DELAY) never run
  // together and share their memory.
  uint32_t* bits = reinterpret_cast<uint32_t*>(workspace + kCorrelatorOffset);
  correlator_.Init(bits, bits + SignCorrelator::kWords);
  pitch_shifter_.Init(reinterpret_cast<int16_t*>(workspace + kCorrelatorOffset));

  if (mode_ == PlaybackMode::kSpectral) {
    void* regions[2] = {channel[0], channel[1]};
    phase_vocoder_.Init(regions, bytes, kSpectralWindow.data(), PhaseVocoder::kFrameSize,
                        channels_);
  } else {
    for (int c = 0; c < channels_; ++c) {
      if (low_fidelity_)
        record_8_[c].Init(channel[c], bytes[c], tail_[c]);
      else
        record_16_[c].Init(channel[c], bytes[c], tail_[c]);
    }
    // Integer division gives 32 grains in stereo and 40 in mono, or 46 and 57 in low fidelity.
    const int grains = (low_fidelity_ ? 23 : 16) * (mono ? 40 : 32) / 16;
    grain_player_.Init(channels_, grains);
    stretch_player_.Init(&correlator_);
    loop_delay_player_.Init();
  }
}

void TextureProcessor::Prepare() {
  const bool soft = SoftSwitch(previous_mode_, mode_);
  if (!reset_pending_ && mode_ != previous_mode_ && soft) {
    // STRETCH may have left correlator bits in the memory the pitch shifter shares. The recordings
    // are kept, and updating previous_mode_ makes the carve below be skipped.
    pitch_shifter_.Clear();
    ResetFilters();
    previous_mode_ = mode_;
  }
  if (reset_pending_ || mode_ != previous_mode_) {
    // A new carve leaves no recording to hold. The owner writes the parameters after Prepare, so
    // its own setting still takes effect.
    parameters_.freeze = false;
    Carve();
    previous_mode_ = mode_;
    reset_pending_ = false;
  }
  if (mode_ == PlaybackMode::kStretch) {
    if (low_fidelity_) {
      stretch_player_.LoadCorrelator(Recording<uint8_t>{{&record_8_[0], &record_8_[1]}, channels_});
    } else {
      stretch_player_.LoadCorrelator(Recording<int16_t>{{&record_16_[0], &record_16_[1]}, channels_});
    }
    // Bounds the search work per block: a size() of 1024 allows 272 candidates.
    const int budget = correlator_.size() / 4 + 16;
    for (int i = 0; i < budget; ++i) correlator_.EvaluateNextCandidate();
  } else if (mode_ == PlaybackMode::kSpectral) {
    phase_vocoder_.Buffer();
  }
}

// Only while the memory is carved for SPECTRAL: in the other modes the
// vocoder's regions hold the recording.
bool TextureProcessor::CarvedForSpectral() const {
  // Goes by previous_mode_ because mode_ may already name the next mode before Prepare has carved
  // for it.
  return !reset_pending_ && previous_mode_ == PlaybackMode::kSpectral;
}

bool TextureProcessor::HasWork() const { return CarvedForSpectral() && phase_vocoder_.busy(); }

void TextureProcessor::Work() {
  if (CarvedForSpectral()) phase_vocoder_.Work();
}

void TextureProcessor::Process(const dsp::ShortFrame* in, dsp::ShortFrame* out, int count) {
  // The frame arrays hold kMaxBlock frames; output past that is left untouched, so longer runs
  // must be split by the caller.
  count = std::min(count, kMaxBlock);
  if (count <= 0) return;
  // Until Prepare has matched the memory to the mode, a player would read another mode's data, so
  // the block is silent.
  if (reset_pending_ || mode_ != previous_mode_) {
    for (int i = 0; i < count; ++i) out[i] = {0, 0};
    return;
  }
  const TextureParameters& p = parameters_;
  constexpr float kFromShort = 1.0f / 32768.0f;
  for (int i = 0; i < count; ++i) {
    float l = static_cast<float>(in[i].l) * kFromShort;
    float r = static_cast<float>(in[i].r) * kFromShort;
    if (channels_ == 1) l = r = 0.5f * (l + r);
    in_[i] = {l, r};
  }
  // Moves 1/2000 of the way per block, so at 32 frames and 32 kHz a freeze takes hold with a time
  // constant of about two seconds.
  freeze_smoother_ += ((p.freeze ? 1.0f : 0.0f) - freeze_smoother_) * 0.0005f;

  const float feedback = p.feedback;
  const float feedback_corner = 20.0f + 100.0f * feedback * feedback;
  Tune(feedback_high_pass_, feedback_corner / PlaybackRate(), 1.0f);
  FilterFrames<false>(feedback_high_pass_, feedback_, count);
  const float gain = feedback * (1.0f - freeze_smoother_);
  for (int i = 0; i < count; ++i) {
    float& l = in_[i].l;
    float& r = in_[i].r;
    // Blends from the clean input to the saturated sum: a gain of 0 leaves the sample unchanged, 1
    // replaces it.
    l += gain * (dsp::RationalSaturate(l + 1.4f * gain * feedback_[i].l) - l);
    r += gain * (dsp::RationalSaturate(r + 1.4f * gain * feedback_[i].r) - r);
  }

  // count must be even here, since count / 2 drops an odd last frame.
  if (low_fidelity_) {
    downsampler_.Process(in_, half_in_, count / 2);
    ProcessPlayback(half_in_, half_out_, count / 2);
    upsampler_.Process(half_out_, out_, count / 2);
  } else {
    ProcessPlayback(in_, out_, count);
  }

  if (mode_ != PlaybackMode::kSpectral) {
    // In GRANULAR the last quarter of texture drives diffusion, 0.875 giving 0.5; ProcessPlayback
    // uses the range below it for the window shape.
    diffuser_.amount = mode_ == PlaybackMode::kGranular
                           ? (p.texture > 0.75f ? 4.0f * p.texture - 3.0f : 0.0f)
                           : p.density;
    diffuser_.Process(out_, count);
  }
  if (mode_ == PlaybackMode::kLoopDelay && !p.freeze) {
    // Glides 5% of the way per block towards a size between 128 and 2047; a setting of 0.5 aims at
    // about 368.
    pitch_shifter_.size += 0.05f * (128.0f + 1919.0f * p.size * p.size * p.size - pitch_shifter_.size);
    pitch_shifter_.ratio = dsp::SemitonesToRatio(p.pitch);
    for (int i = 0; i < count; ++i) pitch_shifter_.Process(out_[i]);
  }
  if (mode_ == PlaybackMode::kStretch || mode_ == PlaybackMode::kLoopDelay) {
    const float t = p.texture;
    // Texture below the middle closes the low-pass while the high-pass stays at its lowest corner;
    // above the middle the low-pass is open and the high-pass rises. At 0.5 both formulas for the
    // high-pass give -108 semitones, so it does not jump.
    const float lp = dsp::Clamp(0.5f * dsp::SemitonesToRatio(t < 0.5f ? (t - 0.5f) * 216.0f : 0.0f),
                                0.0f, 0.499f);
    const float hp = dsp::Clamp(
        0.25f * dsp::SemitonesToRatio(t < 0.5f ? -108.0f : (t - 1.0f) * 216.0f), 0.0f, 0.499f);
    Tune(output_low_pass_, lp, 1.0f / (1.0f + 3.0f * (1.0f - feedback) * (0.5f - lp)));
    Tune(output_high_pass_, hp, 1.0f);
    FilterFrames<true>(output_low_pass_, out_, count);
    FilterFrames<false>(output_high_pass_, out_, count);
  }
  // Copied before the reverb, so the reverb's tail does not circulate through the feedback loop.
  std::memcpy(feedback_, out_, sizeof(dsp::FloatFrame) * static_cast<size_t>(count));

  // As freeze fades the feedback gain out, the feedback setting turns into reverb instead: 0.5
  // adds 0.75 once fully frozen.
  const float v = dsp::Clamp(0.95f * p.reverb + feedback * (2.0f - feedback) * freeze_smoother_,
                             0.0f, 1.0f);
  reverb_.amount = 0.54f * v;
  reverb_.time = 0.35f + 0.63f * v;
  reverb_.low_pass = 0.6f + 0.37f * feedback;
  reverb_.Process(out_, static_cast<size_t>(count));

  // The first block has no earlier setting to glide from: a glide from 0
  // (all dry) would let the input through for a block, a click at the start.
  if (!dry_wet_set_) {
    dry_wet_ = p.dry_wet;
    dry_wet_set_ = true;
  }
  // dry_wet_ reaches the new setting on the last frame; count is above 0 by the check at the top.
  const float step = (p.dry_wet - dry_wet_) / static_cast<float>(count);
  for (int i = 0; i < count; ++i) {
    dry_wet_ += step;
    const float fade_in = ReadFade(kFadeIn, dry_wet_);
    const float fade_out = ReadFade(kFadeOut, dry_wet_);
    // The dry path reads in itself, without feedback or the mono mix. Each input frame is read
    // before the same output frame is written, so in and out may be one array.
    const float dry_l = static_cast<float>(in[i].l) * kFromShort;
    const float dry_r = static_cast<float>(in[i].r) * kFromShort;
    const float l = dry_l * fade_out + out_[i].l * 1.2f * fade_in;
    const float r = dry_r * fade_out + out_[i].r * 1.2f * fade_in;
    out[i] = {dsp::FloatToShort(dsp::RationalSaturate(0.5f * l), 32768.0f),
              dsp::FloatToShort(dsp::RationalSaturate(0.5f * r), 32768.0f)};
  }
}

float TextureProcessor::PlaybackRate() const { return low_fidelity_ ? kSampleRate / 2.0f : kSampleRate; }

float TextureProcessor::HoldSeconds() const {
  if (previous_mode_ == PlaybackMode::kNone) return 0.0f;
  if (previous_mode_ == PlaybackMode::kSpectral)
    return static_cast<float>(PhaseVocoder::kFrameSize * 5 / 4) / PlaybackRate();
  // 32000 recorded samples last one second, or two at the halved rate.
  const int size = low_fidelity_ ? record_8_[0].size() : record_16_[0].size();
  return static_cast<float>(size) / PlaybackRate();
}

bool TextureProcessor::StateIsFinite() const {
  bool finite = std::isfinite(dry_wet_) && std::isfinite(freeze_smoother_);
  for (int i = 0; i < kMaxBlock; ++i)
    finite = finite && std::isfinite(feedback_[i].l + feedback_[i].r + out_[i].l + out_[i].r);
  return finite;
}

template <class Sample>
void TextureProcessor::PlayRecording(RecordBuffer<Sample>* buffers, const dsp::FloatFrame* in,
                                     dsp::FloatFrame* out, int count) {
  const TextureParameters& p = parameters_;
  // Steps by two floats through the interleaved frames, starting at channel c. Writing comes
  // before playing, so the players can reach this block's samples.
  for (int c = 0; c < channels_; ++c) buffers[c].WriteFade(&in[0].l + c, count, 2, !p.freeze);
  const Recording<Sample> rec{{&buffers[0], &buffers[1]}, channels_};
  switch (mode_) {
    case PlaybackMode::kGranular:
      grain_player_.Play(rec, p, out, count);
      break;
    case PlaybackMode::kStretch:
      stretch_player_.Play(rec, p, out, count);
      break;
    default:
      loop_delay_player_.Play(rec, p, out, count);
      break;
  }
}

void TextureProcessor::ProcessPlayback(const dsp::FloatFrame* in, dsp::FloatFrame* out,
                                       int count) {
  TextureParameters& p = parameters_;
  if (mode_ == PlaybackMode::kSpectral) {
    p.spectral_texture = p.texture;
    p.spectral_refresh = 0.01f + 0.99f * p.density;
    const float d = p.density - 0.5f;
    // Noise is 0 within about 0.11 of the middle density and reaches 1 at either end.
    p.spectral_phase_noise = dsp::Clamp(4.2f * d * d - 0.05f, 0.0f, 1.0f);
    const float s = p.size - 0.5f;
    // Flat around the middle for fine control: a size of 0.75 gives 0.5625, while 0 and 1 map to
    // themselves.
    p.spectral_size_curve = 4.0f * s * s * s + 0.5f;
    phase_vocoder_.Process(p, in, out, count);
    if (channels_ == 1)
      for (int i = 0; i < count; ++i) out[i].r = out[i].l;
    return;
  }
  if (mode_ == PlaybackMode::kGranular) {
    const float density = p.density;
    p.regular_interval = density < 0.5f;
    // Overlap is 0 between densities 0.47 and 0.53 and climbs to 0.9964 at both ends; the lower
    // half spaces grains regularly.
    p.grain_overlap = density >= 0.53f  ? 2.12f * density - 1.1236f
                      : density > 0.47f ? 0.0f
                                        : 0.9964f - 2.12f * density;
    p.grain_window_shape = p.texture < 0.75f ? 1.333f * p.texture : 1.0f;
  }
  if (low_fidelity_)
    PlayRecording(record_8_, in, out, count);
  else
    PlayRecording(record_16_, in, out, count);
}

}  // namespace mesvik
