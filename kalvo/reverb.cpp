#include "kalvo/reverb.h"

namespace kalvo {

void Reverb::Process(float* left, float* right, size_t count) {
  for (size_t i = 0; i < count; ++i) Tick(left[i], right[i]);
}

}  // namespace kalvo
