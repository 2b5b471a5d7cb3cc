/*
 * Holds the state of an overlap-add player that sums two windows of a recording into the output
 * frames. The texture processor calls Init when it carves its memory, then LoadCorrelator ahead of
 * each STRETCH block and Play inside it.
 */
#pragma once
#include <cstdint>

#include "dsp/frames.h"
#include "mesvik/record_buffer.h"
#include "mesvik/sign_correlator.h"
#include "mesvik/texture_parameters.h"

namespace mesvik {

struct StretchWindow {
  int start = 0;
  // 0x18000 is one and a half samples past start; the 16 integer bits keep the span under 65536
  // samples.
  uint32_t phase = 0;      // 16.16 from start
  uint32_t increment = 0;  // 16.16
  float envelope_scale = 0.0f;
  bool done = true;
  bool half_done = false;
  bool successor_scheduled = false;

  template <class Sample>
  void OverlapAdd(const Recording<Sample>& rec, dsp::FloatFrame& out);
};

// STRETCH: waveform-similarity overlap-add of two alternating windows, each
// new one placed where the recording best continues the current one.
class StretchPlayer {
 public:
  void Init(SignCorrelator* correlator);
  template <class Sample>
  void LoadCorrelator(const Recording<Sample>& rec);
  template <class Sample>
  void Play(const Recording<Sample>& rec, const TextureParameters& p, dsp::FloatFrame* out,
            int count);

 private:
  template <class Sample>
  void ScheduleAlignedWindow(const Recording<Sample>& rec, StretchWindow& w);

  // Borrowed, not owned: the pointer given to Init must outlive its use here.
  SignCorrelator* correlator_ = nullptr;
  StretchWindow windows_[2];
  int window_size_ = 2048;
  float target_pitch_ = 0.0f;
  float current_pitch_ = 0.0f;
  float effective_position_ = 0.0f;
  float size_ = 0.0f;
  float ratio_ = 1.0f;
  bool correlator_loaded_ = false;
  int aligned_position_ = 0;
  int search_position_ = 0;
  float fade_phase_ = 0.0f;
};

}  // namespace mesvik
