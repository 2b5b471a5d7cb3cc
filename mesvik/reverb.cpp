/*
 * Runs the reverb one stereo frame at a time, in order.
 */
#include "mesvik/reverb.h"

namespace mesvik {

void Reverb::Process(dsp::FloatFrame* frames, size_t count) {
  for (size_t i = 0; i < count; ++i) Tick(frames[i].l, frames[i].r);
}

}  // namespace mesvik
