/*
 * Smears each side of a stereo signal through four all-passes in series, all sharing one ring
 * written downwards, so older samples lie at higher offsets. Init must supply the memory before
 * Process runs.
 */
#include "mesvik/diffuser.h"

#include <cstring>

namespace mesvik {
namespace {

struct Line {
  int base;
  int length;
};
// The ranges of both tables must stay disjoint within kMemorySize, or one line would overwrite
// another's samples.
constexpr Line kLeft[4] = {{0, 126}, {127, 180}, {308, 269}, {578, 444}};
constexpr Line kRight[4] = {{1023, 151}, {1175, 205}, {1381, 245}, {1627, 405}};
constexpr float kCoefficient = 0.625f;
constexpr int kMask = Diffuser::kMemorySize - 1;

}  // namespace

void Diffuser::Init(float* memory) {
  memory_ = memory;
  std::memset(memory_, 0, sizeof(float) * kMemorySize);
  position_ = 0;
}

void Diffuser::Process(dsp::FloatFrame* frames, int count) {
  auto chain = [this](const Line* lines, float x) {
    for (int i = 0; i < 4; ++i) {
      // Reads what was written at the base length - 1 samples ago, 125 for the first left line.
      const float tail = memory_[(position_ + lines[i].base + lines[i].length - 1) & kMask];
      const float acc = x + kCoefficient * tail;
      memory_[(position_ + lines[i].base) & kMask] = acc;
      x = tail - kCoefficient * acc;
    }
    return x;
  };
  for (int n = 0; n < count; ++n) {
    position_ = (position_ - 1) & kMask;
    dsp::FloatFrame& f = frames[n];
    f.l += amount * (chain(kLeft, f.l) - f.l);
    f.r += amount * (chain(kRight, f.r) - f.r);
  }
}

}  // namespace mesvik
