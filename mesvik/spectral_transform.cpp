#include "mesvik/spectral_transform.h"

#include <cmath>
#include <cstring>

#include "dsp/clamp.h"
#include "dsp/random.h"
#include "dsp/semitones.h"
#include "mesvik/fast_inverse_sqrt.h"
#include "mesvik/tables.h"

namespace mesvik {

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
  const int n = bins_;
  const int half = frame_size_ / 2;
  const float ratio = dsp::SemitonesToRatio(p.pitch);
  // The warp reads one bin past the texture read: start from silence.
  std::memset(out, 0, sizeof(float) * static_cast<size_t>(frame_size_));
  in[0] = 0.0f;
  in[half] = 0.0f;
  if (!p.freeze) {
    ToPolar(in);
    UpdateTextures(p.position, p.spectral_refresh, in);
  }

  int i0, i1;
  float f;
  TextureSpan(p.position, &i0, &i1, &f);
  const float* a = groups_[i0];
  const float* b = groups_[i1];
  for (int k = 0; k < n; ++k) out[k] = a[k] + f * (b[k] - a[k]);

  WarpMagnitudes(p.spectral_size_curve, out, in);

  float* z = out + n;
  if (ratio == 1.0f) {
    std::memcpy(z, in, sizeof(float) * static_cast<size_t>(n));
  } else if (ratio < 1.0f) {
    std::memset(z, 0, sizeof(float) * static_cast<size_t>(n));
    float pos = 1.0f;
    for (int k = 1; k < n; ++k, pos += ratio) {
      const int i = static_cast<int>(pos);
      const float fr = pos - static_cast<float>(i);
      z[i] += in[k] * (1.0f - fr);
      z[i + 1] += in[k] * fr;
    }
  } else {
    const float step = 1.0f / ratio;
    float pos = 1.0f;
    for (int k = 1; k < n; ++k, pos += step) {
      const int i = static_cast<int>(pos);
      const float fr = pos - static_cast<float>(i);
      z[k] = in[i] + fr * (in[i + 1] - in[i]);
    }
  }
  std::memmove(out, z, sizeof(float) * static_cast<size_t>(n));

  ShapeMagnitudes(p.spectral_texture, out);

  for (int k = 0; k < n; ++k) {
    output_phase_[k] = phase_[k];
    phase_[k] = static_cast<uint16_t>(phase_[k] +
                                      static_cast<uint32_t>(ratio * static_cast<float>(phase_difference_[k])));
  }
  const float amount = dsp::Clamp(1.06f * p.spectral_phase_noise - 0.053f, 0.0f, 1.0f);
  const int32_t g = static_cast<int32_t>(amount * amount * 32768.0f);
  if (g > 0)
    for (int k = 0; k < n; ++k) {
      const int32_t w = static_cast<int32_t>(dsp::Random::NextWord());
      output_phase_[k] += ((w >> 16) * g) >> 14;
    }

  for (int k = 1; k < n; ++k) {
    const int idx = (output_phase_[k] & 0xFFFF) >> 6;
    const float m = out[k];
    out[k] = m * kSineTable[idx + 256];
    out[half + k] = m * kSineTable[idx];
  }
  for (int k = n; k < half; ++k) out[k] = out[half + k] = 0.0f;
  out[0] = 0.0f;
  out[half] = 0.0f;
}

void SpectralTransform::ToPolar(float* s) {
  const int half = frame_size_ / 2;
  for (int k = 1; k < bins_; ++k) {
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

void SpectralTransform::UpdateTextures(float position, float refresh, const float* m) {
  int i0, i1;
  float f;
  TextureSpan(position, &i0, &i1, &f);
  float* a = groups_[i0];
  float* b = groups_[i1];
  const float wa = 1.0f - f;
  const float wb = position >= 1.0f ? 0.0f : f;
  const int n = bins_;
  if (refresh < 0.5f) {
    const uint32_t threshold = static_cast<uint32_t>(refresh * refresh * 262140.0f);
    for (int k = 0; k < n; ++k) {
      const float gate = (dsp::Random::NextWord() >> 16) <= threshold ? 1.0f : 0.0f;
      a[k] += gate * (m[k] - a[k]) * wa;
      b[k] += gate * (m[k] - b[k]) * wb;
    }
  } else if (refresh < 0.75f) {
    const float c = 2.0f - 2.0f * refresh;
    for (int k = 0; k < n; ++k) {
      a[k] += (m[k] - a[k]) * wa * c;
      b[k] += (m[k] - b[k]) * wb * c;
    }
  } else {
    const float c = 1.4f * refresh - 1.05f;
    const float gain = 2.0f * c * c + 0.5f;
    const float d = 1.55f - 1.4f * refresh;
    for (int k = 0; k < n; ++k) {
      a[k] = wa * gain * m[k] + (1.0f - d * wa) * a[k];
      b[k] = wb * gain * m[k] + (1.0f - d * wb) * b[k];
    }
  }
}

void SpectralTransform::WarpMagnitudes(float curve, const float* source, float* destination) {
  const int n = bins_;
  if (n < 2) return;
  const float v = 4.0f * dsp::Clamp01(curve);
  const int j = dsp::TruncClamp(v, 0, 4);
  const float f = v - static_cast<float>(j);
  float coefficient[4];
  for (int c = 0; c < 4; ++c)
    coefficient[c] = kWarpPolynomials[j][c] + f * (kWarpPolynomials[j + 1][c] - kWarpPolynomials[j][c]);
  const float bins = static_cast<float>(n);
  const float step = 1.0f / bins;
  float x = 0.0f;
  for (int k = 1; k < n; ++k) {
    x += step;
    const float p =
        (((coefficient[0] * x + coefficient[1]) * x + coefficient[2]) * x + coefficient[3]) * bins;
    const int i = dsp::TruncClamp(p, 0, n - 1);
    destination[k] = source[i] + (p - static_cast<float>(i)) * (source[i + 1] - source[i]);
  }
}

void SpectralTransform::ShapeMagnitudes(float t, float* m) {
  const int n = bins_;
  if (t <= 0.48f) {
    const float q = 0.5f * dsp::SemitonesToRatio(432.0f * t * t + 20.0f - 128.0f) /
                    static_cast<float>(frame_size_);
    const float step = 1.0f / q;
    for (int k = 0; k < n; ++k) m[k] = std::trunc(m[k] * q) * step;
  } else if (t >= 0.52f) {
    float largest = 0.0f;
    for (int k = 0; k < n; ++k) largest = m[k] > largest ? m[k] : largest;
    const float b = 2.0f * t - 1.04f;
    const float scale = 1.0f / (largest + 0.0001f);
    for (int k = 1; k < n; ++k) {
      const float u = m[k] * scale;
      const float v = 1.0f - u;
      m[k] = (u - b * (u - 4.0f * u * v * v * v)) * largest;
    }
  }
}

}  // namespace mesvik
