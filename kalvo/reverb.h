#pragma once
#include <cstddef>
#include <optional>

#include "dsp/delay_reverb.h"

namespace kalvo {

struct ReverbLayout : dsp::ReverbMemory32768 {
  static constexpr float kSampleRate = 48000.0f;
  static constexpr std::optional<dsp::ReverbTap> kSmear = std::nullopt;
  static constexpr dsp::ReverbTap kDelay2Tap{6286.0f, 50.0f};
  // At the deepest swing the read lands on the tail, where the next entry
  // carries no weight.
  static constexpr std::optional<dsp::ReverbTap> kDelay1Tap = dsp::ReverbTap{4480.0f, 40.0f};
};

// The reverb of both kalvo parts; 48 kHz, two channel arrays. The owner
// provides kMemorySize int16 entries and calls Init.
//
// It runs a few samples at a time, line after line: every line is longer
// than such a run, so within one no line reads what was written in it, and
// each line's run is a loop the compiler vectorises. The output is the
// sample-by-sample one exactly.
class Reverb : public dsp::DelayReverb<ReverbLayout> {
 public:
  // Two channels in place.
  void Process(float* left, float* right, size_t count);

 private:
  // A run of samples where every line's run lies in one piece of the
  // memory; false, having done nothing, where one wraps.
  bool ProcessRun(float* left, float* right);
};

}  // namespace kalvo
