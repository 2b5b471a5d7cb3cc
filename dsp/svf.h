#pragma once

// The state-variable filter in trapezoidal form: two integrators, s1 holding
// the band-pass state and s2 the low-pass one. g = tan(pi f) at a cutoff of f
// cycles per sample (dsp/tan_pi.h), r the damping (1/Q), h = 1 / (1 + g (g +
// r)). No latency: each output answers the sample that went in.
namespace dsp {

// The damping of a two-pole Butterworth response (r = 1/Q = sqrt 2).
inline constexpr float kSvfButterworth = 1.41421356f;

inline float SvfNormalisation(float g, float r) { return 1.0f / (1.0f + g * (g + r)); }

struct SvfOutputs {
  float lp, bp, hp;
};

inline SvfOutputs SvfProcess(float x, float g, float r, float h, float& s1, float& s2) {
  const float hp = (x - (g + r) * s1 - s2) * h;
  const float bp = g * hp + s1;
  s1 = g * hp + bp;
  const float lp = g * bp + s2;
  s2 = g * bp + lp;
  return {lp, bp, hp};
}

// One tuning over kChannels states: a stereo pair, or sections that always
// share a tuning, are set up once.
template <int kChannels = 1>
class Svf {
 public:
  Svf() = default;
  Svf(float g, float r) { Set(g, r); }
  Svf(float g, float r, float h) { Set(g, r, h); }

  void Set(float g, float r) { Set(g, r, SvfNormalisation(g, r)); }
  // With h given, e.g. read from a table.
  void Set(float g, float r, float h) {
    g_ = g;
    r_ = r;
    h_ = h;
  }
  void Reset() {
    for (int c = 0; c < kChannels; ++c) s1_[c] = s2_[c] = 0.0f;
  }
  float g() const { return g_; }
  float r() const { return r_; }

  SvfOutputs Process(float x, int channel = 0) { return SvfProcess(x, g_, r_, h_, s1_[channel], s2_[channel]); }

 private:
  float g_ = 0.0f;
  float r_ = 0.0f;
  float h_ = 0.0f;
  float s1_[kChannels] = {};
  float s2_[kChannels] = {};
};

}  // namespace dsp
