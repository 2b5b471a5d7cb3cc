#include "core/fx_rack.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/fx_params.h"
#include "core/relaxed.h"
#include "dsp/saturate.h"
#include "mesvik/reverb.h"

namespace talv {
namespace {

constexpr int kGranularFreeze = 10;
constexpr int kEchoTime = 0, kEchoFeedback = 1, kEchoTone = 2, kEchoPingPong = 3, kEchoWow = 4;
constexpr int kReverbTime = 0, kReverbDamping = 1, kReverbDiffusion = 2, kReverbInput = 3;
constexpr int kReturnA = 0, kReturnB = 1, kReturnC = 2;

float SaneValue(float x, float fallback) {
  if (!std::isfinite(x)) return fallback;
  return std::clamp(x, 0.0f, 1.0f);
}

float SaneTempo(float bpm) { return std::isfinite(bpm) ? std::max(bpm, 20.0f) : 120.0f; }

// sin(2 pi x) for x in 0..1, by an odd polynomial after folding into a
// quarter turn.
float SinTurns(float x) {
  float y = x - 0.5f;  // sin(2 pi x) = -sin(2 pi y)
  if (y > 0.25f)
    y = 0.5f - y;
  else if (y < -0.25f)
    y = -0.5f - y;
  const float t = 6.2831853f * y;
  const float t2 = t * t;
  const float s =
      t * (1.0f + t2 * (-1.6666667e-1f +
                        t2 * (8.3333333e-3f +
                              t2 * (-1.9841270e-4f + t2 * (2.7557319e-6f + t2 * -2.5052108e-8f)))));
  return -s;
}

int16_t ToShort(float x) {
  float v = x * 32767.0f;
  v = v < 32767.0f ? v : 32767.0f;  // a NaN ends at a bound, not in an undefined cast
  v = v > -32767.0f ? v : -32767.0f;
  return static_cast<int16_t>(v);
}

}  // namespace

FxSettings SanitizeFxSettings(const FxSettings& fx) {
  FxSettings out;
  const ParamDescriptor* granular = GranularParamTable();
  const ParamDescriptor* echo = TapeEchoParamTable();
  const ParamDescriptor* reverb = ReverbParamTable();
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

FxRack::FxRack() = default;
FxRack::~FxRack() = default;

void FxRack::Init() {
  reverb_memory_ = std::make_unique<int16_t[]>(mesvik::Reverb::kMemorySize);
  reverb_ = std::make_unique<mesvik::Reverb>();
  reverb_->Init(reverb_memory_.get());
  reverb_->amount = 1.0f;
  down_a_.Init();
  down_c_.Init();
  up_.Init();
  std::memset(ring_a_left_, 0, sizeof ring_a_left_);
  std::memset(ring_a_right_, 0, sizeof ring_a_right_);
  std::memset(ring_c_left_, 0, sizeof ring_c_left_);
  std::memset(ring_c_right_, 0, sizeof ring_c_right_);
  ring_write_ = ring_read_ = 0;
  std::memset(chunk_left_, 0, sizeof chunk_left_);
  std::memset(chunk_right_, 0, sizeof chunk_right_);
  chunk_read_ = chunk_fill_ = 0;
  echo_line_left_ = std::make_unique<float[]>(kEchoLineLength);
  echo_line_right_ = std::make_unique<float[]>(kEchoLineLength);
  echo_write_ = 0;
}

void FxRack::Process(const FxSettings& fx, const float* send_a_left, const float* send_a_right,
                     const float* send_b_left, const float* send_b_right,
                     const float* send_c_left, const float* send_c_right, float tempo,
                     float* mix_left, float* mix_right, int frames) {
  // The resamplers return to phase 0 every three frames at 48 kHz.
  if (!reverb_ || frames <= 0 || frames > kMaxFrames || frames % 3 != 0) return;
  const FxSettings s = SanitizeFxSettings(fx);

  int taken_a = 0;
  int taken_c = 0;
  for (int o = 0; o < frames * 2 / 3; ++o) {
    const int w = ring_write_;
    down_a_.Step(ring_a_left_[w], ring_a_right_[w], [&](float& l, float& r) {
      l = send_a_left[taken_a];
      r = send_a_right[taken_a];
      ++taken_a;
    });
    down_c_.Step(ring_c_left_[w], ring_c_right_[w], [&](float& l, float& r) {
      l = send_c_left[taken_c];
      r = send_c_right[taken_c];
      ++taken_c;
    });
    ring_write_ = (w + 1) & (kRingSize - 1);
  }

  return_a_ = s.returns[kReturnA];
  return_c_ = s.returns[kReturnC];
  candidate_a_ = 0.0f;
  candidate_c_ = 0.0f;
  // The 32 kHz side runs lazily, one chunk whenever the upsampler needs input.
  for (int i = 0; i < frames; ++i)
    up_.Step(return_left_[i], return_right_[i],
             [&](float& l, float& r) { TakeChunkFrame(l, r, s); });

  RunTapeEcho(s, send_b_left, send_b_right, echo_left_, echo_right_, frames, tempo);
  const float return_b = s.returns[kReturnB];
  float candidate_b = 0.0f;
  for (int i = 0; i < frames; ++i) {
    mix_left[i] += return_left_[i] + return_b * echo_left_[i];
    mix_right[i] += return_right_[i] + return_b * echo_right_[i];
    candidate_b = std::max(candidate_b, std::fabs(echo_left_[i]) + std::fabs(echo_right_[i]));
  }

  UpdateMeter(meter_a_, candidate_a_);
  UpdateMeter(meter_b_, candidate_b);
  UpdateMeter(meter_c_, candidate_c_);
}

void FxRack::UpdateMeter(std::atomic<float>& meter, float candidate) {
  const float held = 0.92f * meter.load(std::memory_order_relaxed);
  meter.store(std::max(held, 0.5f * candidate), std::memory_order_relaxed);
}

void FxRack::TakeChunkFrame(float& left, float& right, const FxSettings& fx) {
  if (chunk_read_ == chunk_fill_) {
    ProcessChunk(fx);
    chunk_fill_ = kChunkFrames;
    chunk_read_ = 0;
  }
  left = chunk_left_[chunk_read_];
  right = chunk_right_[chunk_read_];
  ++chunk_read_;
}

void FxRack::ProcessChunk(const FxSettings& fx) {
  const int waiting = (ring_write_ - ring_read_) & (kRingSize - 1);
  for (int k = 0; k < kChunkFrames; ++k) {
    if (k < waiting) {
      const int at = (ring_read_ + k) & (kRingSize - 1);
      texture_in_[k] = {ToShort(ring_a_left_[at]), ToShort(ring_a_right_[at])};
      reverb_frames_[k] = {ring_c_left_[at], ring_c_right_[at]};
    } else {
      texture_in_[k] = {0, 0};
      reverb_frames_[k] = {0.0f, 0.0f};
    }
  }
  ring_read_ = (ring_read_ + std::min(waiting, kChunkFrames)) & (kRingSize - 1);

  // ---- Send A seam: the texture processor is not built yet. ----
  // Its set-up (mode, channel count, fidelity, reset flag), its parameters
  // from fx.granular (already within 0..1; pitch = PITCH * 48 - 24) and
  // Process(texture_in_, texture_out_, 32) belong here. Until then
  // texture_out_ stays zero and send A returns silence.
  frozen_.store(fx.granular[kGranularFreeze] >= 0.5f, std::memory_order_relaxed);

  mesvik::Reverb& reverb = *reverb_;
  reverb.time = 0.35f + 0.63f * fx.reverb[kReverbTime];
  reverb.low_pass = 0.92f - 0.6f * fx.reverb[kReverbDamping];
  reverb.diffusion = 0.45f + 0.3f * fx.reverb[kReverbDiffusion];
  reverb.amount = 1.0f;
  reverb.input_gain = 0.05f + 0.45f * fx.reverb[kReverbInput];
  reverb.Process(reverb_frames_, kChunkFrames);

  constexpr float kFromShort = 1.0f / 32768.0f;
  for (int k = 0; k < kChunkFrames; ++k) {
    const float texture_left = static_cast<float>(texture_out_[k].l) * kFromShort;
    const float texture_right = static_cast<float>(texture_out_[k].r) * kFromShort;
    const dsp::FloatFrame& wet = reverb_frames_[k];
    chunk_left_[k] = return_a_ * texture_left + return_c_ * wet.l;
    chunk_right_[k] = return_a_ * texture_right + return_c_ * wet.r;
    candidate_a_ = std::max(candidate_a_, std::fabs(texture_left) + std::fabs(texture_right));
    candidate_c_ = std::max(candidate_c_, std::fabs(wet.l) + std::fabs(wet.r));
  }
}

void FxRack::ProcessTapeEcho(const FxSettings& fx, const float* in_left, const float* in_right,
                             float* out_left, float* out_right, int frames, float tempo) {
  if (!echo_line_left_ || frames <= 0 || frames > kMaxFrames) return;
  RunTapeEcho(SanitizeFxSettings(fx), in_left, in_right, out_left, out_right, frames, tempo);
}

void FxRack::RunTapeEcho(const FxSettings& fx, const float* in_left, const float* in_right,
                         float* out_left, float* out_right, int frames, float tempo) {
  const float* e = fx.echo;
  const float target = std::clamp(EchoDivisionBeats(e[kEchoTime]) * 2880000.0f / SaneTempo(tempo),
                                   32.0f, kEchoMaxDelay);
  const float feedback = e[kEchoFeedback] * 0.95f;
  const float pp = e[kEchoPingPong];
  const float cross = pp * feedback;
  const float direct = (1.0f - pp) * feedback;
  const float tone = e[kEchoTone];
  const float t = 2.0f * tone - 1.0f;
  const float hp = t > 0.0f ? 0.002f + 0.08f * t : 0.002f;
  const float lp = t < 0.0f ? 0.08f + 1.8f * tone : 0.98f;
  const float wow = kEchoWowDepth * e[kEchoWow];

  float* line_left = echo_line_left_.get();
  float* line_right = echo_line_right_.get();
  float& lp_left = echo_low_pass_[0];
  float& lp_right = echo_low_pass_[1];
  float& hp_left = echo_high_pass_[0];
  float& hp_right = echo_high_pass_[1];
  int i = echo_write_;
  for (int n = 0; n < frames; ++n) {
    wow_phase_ += 0.0000125f;  // 0.6 Hz
    if (wow_phase_ >= 1.0f) wow_phase_ -= 1.0f;
    echo_delay_ += (target - echo_delay_) * 0.0005;

    double position = i + echo_delay_ * (-SinTurns(wow_phase_) * wow - 1.0);
    if (position < 0.0) position += kEchoLineLength;
    int j = static_cast<int>(position);
    const float f = static_cast<float>(position - j);
    if (j >= kEchoLineLength) j -= kEchoLineLength;
    const int j1 = j + 1 == kEchoLineLength ? 0 : j + 1;
    const float read_left = line_left[j] + (line_left[j1] - line_left[j]) * f;
    const float read_right = line_right[j] + (line_right[j1] - line_right[j]) * f;

    lp_left += (read_left - lp_left) * lp;
    hp_left += (lp_left - hp_left) * hp;
    lp_right += (read_right - lp_right) * lp;
    hp_right += (lp_right - hp_right) * hp;
    const float wet_left = lp_left - hp_left;
    const float wet_right = lp_right - hp_right;

    const float back_left = dsp::RationalClip(cross * wet_right + direct * wet_left);
    const float back_right = dsp::RationalClip(direct * wet_right + cross * wet_left);
    // Ping-pong puts the mono sum into the left line only; the crossed
    // feedback then bounces it between the sides.
    line_left[i] = (1.0f - pp) * in_left[n] + 0.5f * pp * (in_left[n] + in_right[n]) + back_left;
    line_right[i] = back_right + (1.0f - pp) * in_right[n];

    out_left[n] = wet_left;
    out_right[n] = wet_right;
    i = i + 1 == kEchoLineLength ? 0 : i + 1;
  }
  echo_write_ = i;
}

}  // namespace talv
