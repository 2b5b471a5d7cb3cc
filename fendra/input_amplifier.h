#pragma once
#include <cstddef>

#include "dsp/frames.h"

namespace fendra {

// Gates a quiet modulator to silence, then drives it into a saturator whose
// output is renormalised; the saturation amount blends in the clean drive.
class InputAmplifier {
 public:
  // Reads the r channel of n frames.
  void Process(float drive, float saturation, const dsp::ShortFrame* in, float* out, size_t n);

 private:
  float power_;
  float post_gain_;
  float pre_gain_;
};

}  // namespace fendra
