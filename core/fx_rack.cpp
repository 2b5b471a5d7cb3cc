/*
 * Runs three send effects over one block and adds their returns into the mix. Process clamps the
 * settings, wakes any sleeping send that has cause, then takes A and C through the bridge, which
 * calls ProcessChunk on 32-frame chunks at two thirds of the host rate, while B runs at the full
 * rate. ProcessChunk leaves its peaks in candidate_a_ and candidate_c_; after mixing, Process uses
 * them with B's peak to move the meters and to decide which sends sleep from the next block on.
 * Init has to come first, and Work belongs between two Process calls.
 */
#include "core/fx_rack.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/fx_params.h"
#include "core/host.h"
#include "core/relaxed.h"
#include "core/sleep.h"
#include "dsp/clamp.h"
#include "dsp/float_to_short.h"
#include "mesvik/texture_processor.h"

namespace talv {
namespace {

enum : int {
  kGranularPosition, kGranularSize, kGranularPitch, kGranularDensity, kGranularTexture,
  kGranularBlend, kGranularSpread, kGranularFeedback, kGranularReverb, kGranularMode,
  kGranularFreeze, kGranularQuality
};
constexpr int kEchoTime = 0, kEchoFeedback = 1, kEchoTone = 2, kEchoPingPong = 3, kEchoWow = 4;
constexpr int kReverbTime = 0, kReverbDamping = 1, kReverbDiffusion = 2, kReverbInput = 3;
constexpr int kReturnA = 0, kReturnB = 1, kReturnC = 2;

// Clamping alone would not settle a NaN, so finiteness is tested first. An infinity takes the
// fallback too, not the nearer end of the range.
float SaneValue(float x, float fallback) { return std::isfinite(x) ? dsp::Clamp01(x) : fallback; }

// The tempo divides the echo time: the floor of 20 keeps zero and negative tempos from giving an
// endless or negative delay.
float SaneTempo(float bpm) { return std::isfinite(bpm) ? std::max(bpm, 20.0f) : 120.0f; }

// Send B's line can hold a sound for as long as its longest delay: a delay
// made longer while all is silent would read it again.
constexpr int kEchoQuietBlocks =
    static_cast<int>(TapeEcho::kLineLength / kBlockFrames) + 1 + kSendQuietBlocks;

// A change of send A's mode or quality fades its return out over this
// long before the processor is set up anew, and in over as long after.
constexpr float kTextureFadeSeconds = 0.004f;
// Sends A and C run at two thirds of the host rate.
constexpr float kTextureFadeStep = 1.0f / (kTextureFadeSeconds * kSampleRateF * 2.0f / 3.0f);

}  // namespace

FxSettings SanitizeFxSettings(const FxSettings& fx) {
  FxSettings out;
  const ParamDescriptor* granular = GranularParamTable();
  const ParamDescriptor* echo = TapeEchoParamTable();
  const ParamDescriptor* reverb = ReverbParamTable();
  // The return levels have no descriptor table, so their fallbacks come from a freshly constructed
  // FxSettings.
  const FxSettings defaults;
  for (int i = 0; i < kGranularParamCount; ++i)
    out.granular[i] = SaneValue(Load(fx.granular[i]), granular[i].default_value);
  for (int i = 0; i < kEchoParamCount; ++i)
    out.echo[i] = SaneValue(Load(fx.echo[i]), echo[i].default_value);
  for (int i = 0; i < kReverbParamCount; ++i)
    out.reverb[i] = SaneValue(Load(fx.reverb[i]), reverb[i].default_value);
  for (int i = 0; i < kReturnCount; ++i)
    out.returns[i] = SaneValue(Load(fx.returns[i]), defaults.returns[i]);
  return out;
}

// Defined here and not in the header, where the processor and reverb are only declared: unique_ptr
// needs the complete types to destroy them.
FxRack::FxRack() = default;
FxRack::~FxRack() = default;

void FxRack::Init() {
  using mesvik::TextureProcessor;
  processor_large_ = std::make_unique<uint8_t[]>(TextureProcessor::kLargeBufferSize);
  processor_small_ = std::make_unique<uint8_t[]>(TextureProcessor::kSmallBufferSize);
  processor_ = std::make_unique<TextureProcessor>();
  processor_->Init(processor_large_.get(), TextureProcessor::kLargeBufferSize,
                   processor_small_.get(), TextureProcessor::kSmallBufferSize);
  // The reverb is created after the processor, and Process takes a non-null reverb_ as proof that
  // both exist. The rack keeps ownership of the memory whose raw pointers it hands out.
  reverb_memory_ = std::make_unique<int16_t[]>(mesvik::Reverb::kMemorySize);
  reverb_ = std::make_unique<mesvik::Reverb>();
  reverb_->Init(reverb_memory_.get());
  reverb_->amount = 1.0f;
  bridge_.Init();
  echo_.Init();
}

void FxRack::Work() {
  if (processor_) processor_->Work();
  worked_ = true;
}

bool FxRack::HasWork() const { return processor_ && processor_->HasWork(); }

void FxRack::Process(const FxSettings& fx, const float* send_a_left, const float* send_a_right,
                     const float* send_b_left, const float* send_b_right,
                     const float* send_c_left, const float* send_c_right, float tempo,
                     float* mix_left, float* mix_right, int frames) {
  // The resamplers return to phase 0 every three frames at 48 kHz.
  if (!reverb_ || frames <= 0 || frames > kMaxFrames || frames % 3 != 0) return;
  // The flag covers one block: it is cleared here, so a block without its own Work call gets one
  // now, even if send A is asleep.
  if (!worked_) Work();
  worked_ = false;
  const FxSettings s = SanitizeFxSettings(fx);

  const bool silent_a = Silent(send_a_left, send_a_right, frames);
  const bool silent_b = Silent(send_b_left, send_b_right, frames);
  const bool silent_c = Silent(send_c_left, send_c_right, frames);
  const bool frozen = s.granular[kGranularFreeze] >= 0.5f;
  // Send A also wakes when its settings move: another POSITION may read
  // spectra that its memory still holds.
  const bool a_still = std::memcmp(s.granular, texture_settings_, sizeof texture_settings_) == 0;
  std::memcpy(texture_settings_, s.granular, sizeof texture_settings_);
  // These lines can only wake a send; falling asleep is left to CountQuiet at the end. Waking
  // comes before processing, so the block that brings the first sound is itself heard.
  rest_a_.asleep = rest_a_.asleep && silent_a && a_still && allow_sleep;
  rest_b_.asleep = rest_b_.asleep && silent_b && allow_sleep;
  rest_c_.asleep = rest_c_.asleep && silent_c && allow_sleep;
  frozen_.store(frozen, std::memory_order_relaxed);

  return_a_.Target(s.returns[kReturnA]);
  return_b_.Target(s.returns[kReturnB]);
  return_c_.Target(s.returns[kReturnC]);
  // Peaks gather over all chunks of the block (192 frames make 128 samples at 32 kHz, or four
  // chunks), so they are cleared here and not in ProcessChunk.
  candidate_a_ = 0.0f;
  candidate_c_ = 0.0f;
  if (rest_a_.asleep && rest_c_.asleep) {
    // The resamplers hold only silence too: they stand still with them.
    return_a_.Finish();
    return_c_.Finish();
    std::fill_n(return_left_, frames, 0.0f);
    std::fill_n(return_right_, frames, 0.0f);
  } else {
    // This order fixes the input indices in ProcessChunk: 0 is send A, 1 is send C. If just one of
    // them sleeps, the bridge still runs and ProcessChunk puts zeros in its place.
    const float* in_left[2] = {send_a_left, send_c_left};
    const float* in_right[2] = {send_a_right, send_c_right};
    bridge_.Run(in_left, in_right, return_left_, return_right_, frames,
                [&](const ChunkBridge<kChunkFrames, 2>::Inputs& in, dsp::FloatFrame* out) {
                  ProcessChunk(s, in, out);
                });
  }

  const float* e = s.echo;
  // The delay in samples is beats times 2,880,000 over the tempo: one beat at 120 BPM gives
  // 24,000. Slow tempos with long divisions stop at the line's longest delay.
  const TapeEcho::Controls echo = {
      std::clamp(EchoDivisionBeats(e[kEchoTime]) * static_cast<float>(kSamplesPerMinute) /
                     SaneTempo(tempo),
                 32.0f, TapeEcho::kMaxDelay),
      e[kEchoFeedback], e[kEchoTone], e[kEchoPingPong], e[kEchoWow]};
  if (rest_b_.asleep) {
    echo_.Rest(echo, frames);
    std::fill_n(echo_left_, frames, 0.0f);
    std::fill_n(echo_right_, frames, 0.0f);
  } else {
    echo_.Process(echo, send_b_left, send_b_right, echo_left_, echo_right_, frames);
  }
  float candidate_b = 0.0f;
  // Asleep, the three return only zeros.
  returned_nothing_ = rest_a_.asleep && rest_b_.asleep && rest_c_.asleep;
  // B's glide advances in the loop below, which is skipped when all sleep; without this it would
  // resume an old glide on waking.
  if (returned_nothing_) return_b_.Finish();
  for (int i = 0; i < frames && !returned_nothing_; ++i) {
    const float return_b = return_b_.Next();
    // A and C were already scaled by their return levels in ProcessChunk, so only the echo is
    // scaled here.
    mix_left[i] += return_left_[i] + return_b * echo_left_[i];
    mix_right[i] += return_right_[i] + return_b * echo_right_[i];
    candidate_b = std::max(candidate_b, std::fabs(echo_left_[i]) + std::fabs(echo_right_[i]));
  }

  // Send A plays from its recording, into which its output feeds back: it
  // sleeps only once both have been silent for as long as the recording
  // lasts, so that all of it holds silence, and never while frozen.
  const int hold_blocks =
      static_cast<int>(std::ceil(processor_->HoldSeconds() * kSampleRateF / kBlockFrames));
  // A sleeping send is not counted, so its flag stays set until the wake test at the top of
  // Process clears it.
  if (!rest_a_.asleep)
    CountQuiet(rest_a_, silent_a && !frozen && candidate_a_ < kSilenceFloor,
               hold_blocks + kSendQuietBlocks);
  if (!rest_b_.asleep) CountQuiet(rest_b_, silent_b && candidate_b < kSilenceFloor, kEchoQuietBlocks);
  if (!rest_c_.asleep) CountQuiet(rest_c_, silent_c && candidate_c_ < kSilenceFloor, kSendQuietBlocks);

  UpdateMeter(meter_a_, candidate_a_);
  UpdateMeter(meter_b_, candidate_b);
  UpdateMeter(meter_c_, candidate_c_);
}

void FxRack::CountQuiet(Rest& rest, bool quiet, int wait_blocks) {
  // One audible block starts the count again. A send woken without sound, as by a moved setting,
  // keeps its count and can go back to sleep after a single silent block.
  rest.quiet_blocks = quiet ? rest.quiet_blocks + 1 : 0;
  rest.asleep = allow_sleep && rest.quiet_blocks >= wait_blocks;
}

void FxRack::UpdateMeter(std::atomic<float>& meter, float candidate) {
  // The peak falls by 8% a block, halving in about 33 ms with 192-frame blocks. Candidates are
  // left plus right, so the factor 0.5 makes two full-scale channels read 1.
  const float held = 0.92f * meter.load(std::memory_order_relaxed);
  meter.store(std::max(held, 0.5f * candidate), std::memory_order_relaxed);
}

void FxRack::ProcessChunk(const FxSettings& fx, const ChunkBridge<kChunkFrames, 2>::Inputs& in,
                          dsp::FloatFrame* out) {
  for (int k = 0; k < kChunkFrames; ++k) {
    texture_in_[k] = {dsp::FloatToShort<-32767, dsp::NanTo::kZero>(in[0][k].l, 32767.0f),
                      dsp::FloatToShort<-32767, dsp::NanTo::kZero>(in[0][k].r, 32767.0f)};
    // The reverb works in place, so its input is copied out of the bridge's buffers first.
    reverb_frames_[k] = in[1][k];
  }

  // Send A. The values are already within 0..1.
  const float* g = fx.granular;
  mesvik::TextureProcessor& processor = *processor_;
  // Rounds to four steps: 0 is stereo, 1 mono, 2 stereo in low fidelity, 3 mono in low fidelity. A
  // value of 0.5 gives floor(2.0) = 2.
  const int quality = static_cast<int>(std::floor(3.0f * g[kGranularQuality] + 0.5f));
  const int mode = std::clamp(static_cast<int>(std::floor(3.0f * g[kGranularMode] + 0.5f)), 0, 3);
  const TextureSetup wanted = {mode, quality % 2 == 1 ? 1 : 2, quality > 1};
  // The first setup comes in silence; a later one waits until the return
  // has faded out.
  if (!texture_set_up_ || (texture_fade_ <= 0.0f && wanted != texture_setup_)) {
    texture_setup_ = wanted;
    texture_set_up_ = true;
  }
  const TextureSetup& setup = texture_setup_;
  // This compares with what the processor still has, so it must come before the setters below. A
  // change of mode alone does not mark a reset here.
  if (setup.channels != processor.num_channels() || setup.low_fidelity != processor.low_fidelity())
    processor.MarkReset();  // the recording is lost
  processor.set_playback_mode(static_cast<mesvik::PlaybackMode>(setup.mode));
  processor.set_num_channels(setup.channels);
  processor.set_low_fidelity(setup.low_fidelity);
  // Setup and Prepare run even while send A sleeps and C keeps the chunks coming; only the audio
  // processing is left out.
  processor.Prepare();

  mesvik::TextureParameters& p = processor.parameters();
  p.position = g[kGranularPosition];
  p.size = g[kGranularSize];
  // Maps 0..1 to -24..24, with no shift at 0.5.
  p.pitch = g[kGranularPitch] * 48.0f - 24.0f;
  p.density = g[kGranularDensity];
  p.texture = g[kGranularTexture];
  p.dry_wet = g[kGranularBlend];
  p.stereo_spread = g[kGranularSpread];
  p.feedback = g[kGranularFeedback];
  p.reverb = g[kGranularReverb];
  // Switches at 0.5 like `frozen` in Process. The two must agree, or send A could fall asleep
  // while its processor is frozen.
  p.freeze = std::floor(g[kGranularFreeze] + 0.5f) > 0.0f;
  p.trigger = p.gate = false;
  if (rest_a_.asleep)
    std::fill_n(texture_out_, kChunkFrames, dsp::ShortFrame{0, 0});
  else
    processor.Process(texture_in_, texture_out_, kChunkFrames);

  mesvik::Reverb& reverb = *reverb_;
  // The knobs cover part of each range: time 0.35 to 0.98, diffusion 0.45 to 0.75, input gain 0.05
  // to 0.5. Damping runs backwards, taking low_pass from 0.92 down to 0.32.
  reverb.time = 0.35f + 0.63f * fx.reverb[kReverbTime];
  reverb.low_pass = 0.92f - 0.6f * fx.reverb[kReverbDamping];
  reverb.diffusion = 0.45f + 0.3f * fx.reverb[kReverbDiffusion];
  reverb.amount = 1.0f;
  reverb.input_gain = 0.05f + 0.45f * fx.reverb[kReverbInput];
  if (rest_c_.asleep)
    std::fill_n(reverb_frames_, kChunkFrames, dsp::FloatFrame{0.0f, 0.0f});
  else
    reverb.Process(reverb_frames_, kChunkFrames);

  // While another setup is wanted the gain falls by about 1/128 a sample; the chunk that finds it
  // at 0 adopts the setup, and the gain climbs again. If the old setting returns midway, the fade
  // just turns round and nothing is reset.
  const float fade_step = wanted == setup ? kTextureFadeStep : -kTextureFadeStep;
  const bool fading = texture_fade_ < 1.0f || fade_step < 0.0f;
  constexpr float kFromShort = 1.0f / 32768.0f;
  for (int k = 0; k < kChunkFrames; ++k) {
    float texture_left = static_cast<float>(texture_out_[k].l) * kFromShort;
    float texture_right = static_cast<float>(texture_out_[k].r) * kFromShort;
    if (fading) {
      texture_fade_ = std::clamp(texture_fade_ + fade_step, 0.0f, 1.0f);
      texture_left *= texture_fade_;
      texture_right *= texture_fade_;
    }
    const dsp::FloatFrame& wet = reverb_frames_[k];
    const float return_a = return_a_.Next();
    const float return_c = return_c_.Next();
    out[k] = {return_a * texture_left + return_c * wet.l,
              return_a * texture_right + return_c * wet.r};
    // Measured before the return level, so turning a return down neither lowers its meter nor lets
    // the send sleep while it still sounds.
    candidate_a_ = std::max(candidate_a_, std::fabs(texture_left) + std::fabs(texture_right));
    candidate_c_ = std::max(candidate_c_, std::fabs(wet.l) + std::fabs(wet.r));
  }
}

}  // namespace talv
