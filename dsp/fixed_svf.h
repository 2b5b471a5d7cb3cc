#pragma once
#include <cstdint>

#include "dsp/fixed_point.h"

namespace dsp {

// The two-integrator state-variable filter of the 16-bit modules, its
// frequency and damping coefficients in 1/32768. The low-pass stays in the
// sample range, the band-pass within +-kBandLimit: the sample range too for
// the drums, the 32-bit range where a shape lets a resonant band-pass ring
// past full scale and scales it down afterwards.
template <int32_t kBandLimit = kSampleMax>
struct FixedSvf {
  int32_t lp = 0;
  int32_t bp = 0;

  // One step; lp and bp hold the new low- and band-pass, the high-pass is
  // returned.
  int64_t Step(int64_t x, int64_t f, int64_t damping) {
    lp = ClampSample(lp + (f * bp >> 15));
    const int64_t hp = x - lp - (bp * damping >> 15);
    bp = static_cast<int32_t>(Limit(bp + (f * hp >> 15), -kBandLimit, kBandLimit));
    return hp;
  }

  // The drums' step: with punch (0..255, 0 for none) a loud ring tunes up and
  // damps harder, which makes a kick's attack snap.
  int64_t Step(int64_t x, int64_t f, int64_t damping, int32_t punch) {
    if (punch != 0) {
      const int64_t level = lp > 4096 ? lp : 2048;
      f += (level >> 4) * punch >> 9;
      damping += (level - 2048) >> 3;
    }
    return Step(x, f, damping);
  }
};

}  // namespace dsp
