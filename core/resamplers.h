#pragma once

namespace talv {

// Fills h[0..n-1] with a Kaiser-windowed sinc (beta 7) of the given cutoff,
// scaled so that the n values sum to `gain`.
void DesignKaiserSinc(int n, float cutoff, float gain, float* h);

// A stereo polyphase FIR of 16 taps per phase: L phases, the phase moving by
// M per output. Each step computes one output frame from the history, then
// takes as many input frames as the phase advance calls for.
template <int L, int M>
class PolyphaseResampler {
 public:
  static constexpr int kPhases = L;
  static constexpr int kPhaseStep = M;
  static constexpr int kTapsPerPhase = 16;

  // One output frame. `next(float& left, float& right)` is called for each
  // input frame the step takes, in time order (none, one or more).
  template <class Source>
  void Step(float& out_left, float& out_right, Source&& next) {
    const float* taps = taps_[phase_];
    const float* hl = history_left_ + write_;
    const float* hr = history_right_ + write_;
    float l = 0.0f;
    float r = 0.0f;
    for (int k = 0; k < kTapsPerPhase; ++k) {
      l += taps[k] * hl[k];
      r += taps[k] * hr[k];
    }
    out_left = l;
    out_right = r;
    phase_ += M;
    while (phase_ >= L) {
      phase_ -= L;
      float in_left = 0.0f;
      float in_right = 0.0f;
      next(in_left, in_right);
      Push(in_left, in_right);
    }
  }

  float Tap(int phase, int k) const { return taps_[phase][k]; }
  int Phase() const { return phase_; }

 protected:
  void Reset(float cutoff) {
    float h[L * kTapsPerPhase];
    DesignKaiserSinc(L * kTapsPerPhase, cutoff, static_cast<float>(L), h);
    for (int p = 0; p < L; ++p)
      for (int k = 0; k < kTapsPerPhase; ++k) taps_[p][k] = h[L * k + p];
    for (int i = 0; i < 2 * kTapsPerPhase; ++i) history_left_[i] = history_right_[i] = 0.0f;
    write_ = 0;
    phase_ = 0;
  }

 private:
  // Every sample is stored twice, so 16 consecutive values can be read from
  // any write position without wrapping.
  void Push(float left, float right) {
    write_ = (write_ + kTapsPerPhase - 1) & (kTapsPerPhase - 1);
    history_left_[write_] = history_left_[write_ + kTapsPerPhase] = left;
    history_right_[write_] = history_right_[write_ + kTapsPerPhase] = right;
  }

  float taps_[L][kTapsPerPhase] = {};
  float history_left_[2 * kTapsPerPhase] = {};
  float history_right_[2 * kTapsPerPhase] = {};
  int write_ = 0;  // newest input; moves backwards
  int phase_ = 0;
};

// 96 kHz to 48 kHz: two inputs per output.
class Decimator2To1 : public PolyphaseResampler<1, 2> {
 public:
  void Init();
};

// 32 kHz to 48 kHz: two inputs per three outputs.
class Upsampler32To48 : public PolyphaseResampler<3, 2> {
 public:
  void Init();
};

// 48 kHz to 32 kHz: three inputs per two outputs.
class Downsampler48To32 : public PolyphaseResampler<2, 3> {
 public:
  void Init();
};

}  // namespace talv
