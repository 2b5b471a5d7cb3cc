#include "mesvik/spectral_transform.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "dsp/clamp.h"
#include "dsp/random.h"
#include "dsp/semitones.h"
#include "mesvik/fast_inverse_sqrt.h"
#include "mesvik/float4.h"
#include "mesvik/tables.h"

namespace mesvik {
namespace {

enum Stage {
  kClear,        // the bins the analysis and the warp must find empty
  kAnalyse,      // magnitudes and phases, then the textures (unless frozen)
  kRead,         // a magnitude frame from the textures
  kWarp,         // the frequency axis bent
  kClearShift,   // the pitch shift's scratch, when it spreads down
  kShift,        // pitch
  kCopyShift,    // the shifted magnitudes back in place
  kPeak,         // the largest magnitude, when flattening
  kShape,        // quantised or flattened
  kPhase,        // phases advanced and randomised, back to rectangular
  kEdges,        // DC, Nyquist and the top bins silent
  kStageCount
};
static_assert(kStageCount == SpectralTransform::kStages);

// Stage costs are measured times of one item, in units of about half a
// nanosecond of a desktop core; only their ratios (with the transform
// passes, the window and the overlap-add) matter.
constexpr int kStageCost[kStageCount] = {1, 30, 2, 12, 1, 4, 1, 1, 3, 6, 20};

// A texture's steady updates from the magnitudes m with its weight w, for a
// bin or four alike.
struct Blend {
  float c;
  template <class T>
  T Next(T m, T t, float w) const { return t + (m - t) * w * c; }
};
struct Accumulate {
  float gain, d;
  template <class T>
  T Next(T m, T t, float w) const { return w * gain * m + (1.0f - d * w) * t; }
};

}  // namespace

void SpectralTransform::Init(float* memory, int frame_size, int groups) {
  frame_size_ = frame_size;
  bins_ = frame_size / 2 - 16;
  groups = groups < kMaxGroups ? groups : kMaxGroups;
  textures_ = groups - 1;
  for (int i = 0; i < groups; ++i) groups_[i] = memory + i * bins_;
  phase_ = reinterpret_cast<uint16_t*>(groups_[groups - 1]);
  phase_difference_ = phase_ + bins_;
  std::memset(memory, 0, sizeof(float) * static_cast<size_t>(textures_ * bins_));
  // The phases too, so that a freeze from the very start reads defined data.
  std::memset(phase_, 0, sizeof(uint16_t) * 2 * static_cast<size_t>(bins_));
  std::memset(measured_phase_, 0, sizeof measured_phase_);
}

void SpectralTransform::TextureSpan(float position, int* i0, int* i1, float* f) const {
  const float x = position * static_cast<float>(textures_ - 1);
  *i0 = dsp::TruncClamp(x, 0, textures_ - 1);
  *i1 = position >= 1.0f || *i0 + 1 > textures_ - 1 ? *i0 : *i0 + 1;
  *f = x - static_cast<float>(*i0);
}

void SpectralTransform::Process(const TextureParameters& p, float* in, float* out) {
  Begin(p, in, out);
  for (int stage = 0; stage < kStages; ++stage) RunStage(stage, 0, StageItems(stage));
}

void SpectralTransform::Begin(const TextureParameters& p, float* in, float* out) {
  in_ = in;
  out_ = out;
  analyse_ = !p.freeze;
  ratio_ = dsp::SemitonesToRatio(p.pitch);
  TextureSpan(p.position, &read_a_, &read_b_, &read_fraction_);
  weight_b_ = p.position >= 1.0f ? 0.0f : read_fraction_;
  refresh_ = p.spectral_refresh;

  const float v = 4.0f * dsp::Clamp01(p.spectral_size_curve);
  const int j = dsp::TruncClamp(v, 0, 4);
  const float f = v - static_cast<float>(j);
  for (int c = 0; c < 4; ++c)
    warp_[c] = kWarpPolynomials[j][c] + f * (kWarpPolynomials[j + 1][c] - kWarpPolynomials[j][c]);
  warp_x_ = 0.0f;
  shift_position_ = 1.0f;

  texture_ = p.spectral_texture;
  shape_ = texture_ <= 0.48f   ? Shape::kQuantise
           : texture_ >= 0.52f ? Shape::kFlatten
                               : Shape::kNone;
  peak_ = 0.0f;

  const float amount = dsp::Clamp(1.06f * p.spectral_phase_noise - 0.053f, 0.0f, 1.0f);
  noise_gain_ = static_cast<int32_t>(amount * amount * 32768.0f);

  // Every word the frame will draw (one per bin for the texture update's
  // gates, then one per bin for the phase noise) leaves the thread's
  // generator now, as if the whole frame ran here; the stages replay them.
  int words = 0;
  if (analyse_ && refresh_ < 0.5f) words += bins_;
  if (noise_gain_ > 0) words += bins_;
  if (words > 0) {
    next_word_ = dsp::Random::NextWord();
    for (int i = 1; i < words; ++i) dsp::Random::NextWord();
  }
}

uint32_t SpectralTransform::NextWord() {
  const uint32_t word = next_word_;
  next_word_ = dsp::LcgStep(word);
  return word;
}

int SpectralTransform::StageItems(int stage) const {
  const int n = bins_;
  switch (stage) {
    case kClear:
    case kEdges:
      return 1;
    case kAnalyse:
      return analyse_ ? n : 0;
    case kWarp:
      return n < 2 ? 0 : n - 1;
    case kClearShift:
      return ratio_ < 1.0f ? n : 0;
    case kPeak:
      return shape_ == Shape::kFlatten ? n : 0;
    case kShape:
      return shape_ == Shape::kNone ? 0 : n;
    default:
      return n;
  }
}

int SpectralTransform::StageCost(int stage) {
  return kStageCost[stage];
}

void SpectralTransform::RunStage(int stage, int begin, int end) {
  const int n = bins_;
  const int half = frame_size_ / 2;
  switch (stage) {
    case kClear:
      in_[0] = 0.0f;
      in_[half] = 0.0f;
      out_[n] = 0.0f;  // the warp reads one bin past the texture read
      break;
    case kAnalyse:
      ToPolar(begin, end);
      UpdateTextures(begin, end);
      break;
    case kRead:
      ReadTexture(begin, end);
      break;
    case kWarp:
      WarpMagnitudes(begin + 1, end + 1);
      break;
    case kClearShift:
      std::memset(out_ + n + begin, 0, sizeof(float) * static_cast<size_t>(end - begin));
      break;
    case kShift:
      ShiftPitch(begin, end);
      break;
    case kCopyShift:
      std::memcpy(out_ + begin, out_ + n + begin, sizeof(float) * static_cast<size_t>(end - begin));
      break;
    case kPeak:
      for (int k = begin; k < end; ++k) peak_ = out_[k] > peak_ ? out_[k] : peak_;
      break;
    case kShape:
      ShapeMagnitudes(begin, end);
      break;
    case kPhase:
      ReturnToRectangular(begin, end);
      break;
    case kEdges:
      for (int k = n; k < half; ++k) out_[k] = out_[half + k] = 0.0f;
      out_[0] = 0.0f;
      out_[half] = 0.0f;
      break;
    default:
      break;
  }
}

void SpectralTransform::ToPolar(int begin, int end) {
  float* s = in_;
  const int half = frame_size_ / 2;
  int k = begin > 1 ? begin : 1;
  // Four bins at a time with the arithmetic of the single bin below, lane by
  // lane; only the arcsine reads go one by one.
  for (; k + 4 <= end; k += 4) {
    const Float4 c = Load4(s + k);
    const Float4 d = Load4(s + half + k);
    const Float4 e = c * c + d * d;
    const Float4 r = FastInverseSqrt(e);
    Store4(s + k, r * e);  // 0 where e is
    const Int4 c_bits = std::bit_cast<Int4>(c);
    const Int4 d_bits = std::bit_cast<Int4>(d);
    const Float4 ac = std::bit_cast<Float4>(c_bits & 0x7FFFFFFF);
    const Float4 ad = std::bit_cast<Float4>(d_bits & 0x7FFFFFFF);
    const Int4 d_lower = ad <= ac;
    const Float4 x = (d_lower ? ad : ac) * 512.0f * r + 0.5f;
    const Int4 index = __builtin_convertvector(x > 0.0f ? (x < 512.0f ? x : 512.0f) : 0.0f, Int4);
    const Int4 t = {kArcSineTable[index[0]], kArcSineTable[index[1]], kArcSineTable[index[2]],
                    kArcSineTable[index[3]]};
    const Int4 a = d_lower ? t : 16384 - t;
    const Int4 c_negative = c_bits < 0;
    Int4 angle = c_negative == (d_bits < 0) ? a : -a;
    angle += c_negative & 32768;
    const Int4 phase = e == 0.0f ? Int4{} : angle & 0xFFFF;
    for (int j = 0; j < 4; ++j) {
      phase_difference_[k + j] = static_cast<uint16_t>(phase[j] - measured_phase_[k + j]);
      measured_phase_[k + j] = phase_[k + j] = static_cast<uint16_t>(phase[j]);
    }
  }
  for (; k < end; ++k) {
    const float c = s[k];
    const float d = s[half + k];
    const float e = c * c + d * d;
    uint16_t phase = 0;
    if (e == 0.0f) {
      s[k] = 0.0f;
    } else {
      const float r = FastInverseSqrt(e);
      s[k] = r * e;
      const float ac = std::fabs(c), ad = std::fabs(d);
      const int a = ad <= ac
                        ? kArcSineTable[dsp::TruncClamp(ad * 512.0f * r + 0.5f, 0, 512)]
                        : 16384 - kArcSineTable[dsp::TruncClamp(ac * 512.0f * r + 0.5f, 0, 512)];
      const bool c_negative = std::signbit(c);
      int angle = c_negative == std::signbit(d) ? a : -a;
      if (c_negative) angle += 32768;
      phase = static_cast<uint16_t>(angle & 0xFFFF);
    }
    phase_difference_[k] = static_cast<uint16_t>(phase - measured_phase_[k]);
    measured_phase_[k] = phase_[k] = phase;
  }
}

void SpectralTransform::UpdateTextures(int begin, int end) {
  const float* m = in_;
  float* a = groups_[read_a_];
  float* b = groups_[read_b_];
  const float wa = 1.0f - read_fraction_;
  const float wb = weight_b_;
  const float r = refresh_;
  if (r < 0.5f) {
    const uint32_t threshold = static_cast<uint32_t>(r * r * 262140.0f);
    for (int k = begin; k < end; ++k) {
      const float gate = (NextWord() >> 16) <= threshold ? 1.0f : 0.0f;
      a[k] += gate * (m[k] - a[k]) * wa;
      b[k] += gate * (m[k] - b[k]) * wb;
    }
    return;
  }
  // Four bins at a time, A stored before B is read: the same where A and B
  // are one texture.
  auto update = [&](auto bins) {
    int k = begin;
    for (; k + 4 <= end; k += 4) {
      Store4(a + k, bins.Next(Load4(m + k), Load4(a + k), wa));
      Store4(b + k, bins.Next(Load4(m + k), Load4(b + k), wb));
    }
    for (; k < end; ++k) {
      a[k] = bins.Next(m[k], a[k], wa);
      b[k] = bins.Next(m[k], b[k], wb);
    }
  };
  if (r < 0.75f) {
    update(Blend{2.0f - 2.0f * r});
  } else {
    const float c = 1.4f * r - 1.05f;
    update(Accumulate{2.0f * c * c + 0.5f, 1.55f - 1.4f * r});
  }
}

void SpectralTransform::ReadTexture(int begin, int end) {
  const float* a = groups_[read_a_];
  const float* b = groups_[read_b_];
  const float f = read_fraction_;
  for (int k = begin; k < end; ++k) out_[k] = a[k] + f * (b[k] - a[k]);
}

// Bins begin .. end-1 of the warped frame, from bin 1 up.
void SpectralTransform::WarpMagnitudes(int begin, int end) {
  const int n = bins_;
  const float* source = out_;
  const float bins = static_cast<float>(n);
  const float step = 1.0f / bins;
  const float last = static_cast<float>(n - 1);
  int k = begin;
  // Four bins at a time with the arithmetic of the single bin below, lane by
  // lane; x still grows by one addition at a time.
  for (; k + 4 <= end; k += 4) {
    Float4 x;
    for (int j = 0; j < 4; ++j) x[j] = warp_x_ += step;
    const Float4 p = (((warp_[0] * x + warp_[1]) * x + warp_[2]) * x + warp_[3]) * bins;
    const Int4 i = __builtin_convertvector(p > 0.0f ? (p < last ? p : last) : 0.0f, Int4);
    const Float4 a = {source[i[0]], source[i[1]], source[i[2]], source[i[3]]};
    const Float4 b = {source[i[0] + 1], source[i[1] + 1], source[i[2] + 1], source[i[3] + 1]};
    Store4(in_ + k, a + (p - __builtin_convertvector(i, Float4)) * (b - a));
  }
  for (; k < end; ++k) {
    warp_x_ += step;
    const float x = warp_x_;
    const float p = (((warp_[0] * x + warp_[1]) * x + warp_[2]) * x + warp_[3]) * bins;
    const int i = dsp::TruncClamp(p, 0, n - 1);
    in_[k] = source[i] + (p - static_cast<float>(i)) * (source[i + 1] - source[i]);
  }
}

// Into the scratch above the magnitudes: bin 0 is only copied (it is 0),
// the others spread down or gathered up.
void SpectralTransform::ShiftPitch(int begin, int end) {
  float* z = out_ + bins_;
  const float* in = in_;
  if (ratio_ == 1.0f) {
    for (int k = begin; k < end; ++k) z[k] = in[k];
    return;
  }
  float pos = shift_position_;
  if (ratio_ < 1.0f) {
    for (int k = begin > 1 ? begin : 1; k < end; ++k, pos += ratio_) {
      const int i = static_cast<int>(pos);
      const float fr = pos - static_cast<float>(i);
      z[i] += in[k] * (1.0f - fr);
      z[i + 1] += in[k] * fr;
    }
  } else {
    const float step = 1.0f / ratio_;
    for (int k = begin > 1 ? begin : 1; k < end; ++k, pos += step) {
      const int i = static_cast<int>(pos);
      const float fr = pos - static_cast<float>(i);
      z[k] = in[i] + fr * (in[i + 1] - in[i]);
    }
  }
  shift_position_ = pos;
}

void SpectralTransform::ShapeMagnitudes(int begin, int end) {
  float* m = out_;
  const float t = texture_;
  if (shape_ == Shape::kQuantise) {
    const float q = 0.5f * dsp::SemitonesToRatio(432.0f * t * t + 20.0f - 128.0f) /
                    static_cast<float>(frame_size_);
    const float step = 1.0f / q;
    for (int k = begin; k < end; ++k) m[k] = std::trunc(m[k] * q) * step;
  } else {
    const float largest = peak_;
    const float b = 2.0f * t - 1.04f;
    const float scale = 1.0f / (largest + 0.0001f);
    for (int k = begin > 1 ? begin : 1; k < end; ++k) {
      const float u = m[k] * scale;
      const float v = 1.0f - u;
      m[k] = (u - b * (u - 4.0f * u * v * v * v)) * largest;
    }
  }
}

// Per bin: the phase held for it sounds (plus noise) and advances by the
// shifted difference for the next frame.
void SpectralTransform::ReturnToRectangular(int begin, int end) {
  const int half = frame_size_ / 2;
  auto one = [&](int k) {
    int32_t phase = phase_[k];
    const float advance = ratio_ * static_cast<float>(phase_difference_[k]);
    phase_[k] = static_cast<uint16_t>(phase_[k] + static_cast<uint32_t>(advance));
    if (noise_gain_ > 0) {
      const int32_t w = static_cast<int32_t>(NextWord());
      phase += ((w >> 16) * noise_gain_) >> 14;
    }
    if (k == 0) return;
    const int idx = (phase & 0xFFFF) >> 6;
    const float m = out_[k];
    out_[k] = m * kSineTable[idx + 256];
    out_[half + k] = m * kSineTable[idx];
  };
  int k = begin;
  if (noise_gain_ == 0) {
    // Without noise, four bins at a time from bin 1 with the arithmetic of
    // the single bin, lane by lane. The advance stays far below 2^31 (the
    // pitch table's largest ratio, under 2^11, times 65535), where the
    // signed conversion is the unsigned one.
    if (k == 0 && k < end) one(k++);
    using UShort4 = uint16_t __attribute__((vector_size(8)));
    for (; k + 4 <= end; k += 4) {
      UShort4 held, difference;
      std::memcpy(&held, phase_ + k, sizeof held);
      std::memcpy(&difference, phase_difference_ + k, sizeof difference);
      const Int4 phase = __builtin_convertvector(held, Int4);
      const Float4 advance = ratio_ * __builtin_convertvector(difference, Float4);
      held = __builtin_convertvector(phase + __builtin_convertvector(advance, Int4), UShort4);
      std::memcpy(phase_ + k, &held, sizeof held);
      const Int4 idx = phase >> 6;
      const Float4 cosine = {kSineTable[idx[0] + 256], kSineTable[idx[1] + 256],
                             kSineTable[idx[2] + 256], kSineTable[idx[3] + 256]};
      const Float4 sine = {kSineTable[idx[0]], kSineTable[idx[1]], kSineTable[idx[2]],
                           kSineTable[idx[3]]};
      const Float4 m = Load4(out_ + k);
      Store4(out_ + k, m * cosine);
      Store4(out_ + half + k, m * sine);
    }
  }
  for (; k < end; ++k) one(k);
}

}  // namespace mesvik
