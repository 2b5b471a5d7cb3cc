/*
 * Threads each sample through four delay segments packed into one ring, where stepping position_
 * down ages them all without moving data.
 */
#include "durnig/diffuser.h"

namespace durnig {
namespace {

struct Line {
  int base;
  int length;
};
// Segments must not overlap or wrap: the last ends at 578 + 444 - 1 = 1021, inside 1024.
constexpr Line kLines[4] = {{0, 126}, {127, 180}, {308, 269}, {578, 444}};
constexpr float kCoefficient = 0.625f;

}  // namespace

void Diffuser::Process(float* buffer, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    position_ = (position_ - 1) & (kSize - 1);
    float x = buffer[i];
    for (const Line& line : kLines) {
      const float tail = memory_[(position_ + line.base + line.length - 1) & (kSize - 1)];
      const float acc = x + kCoefficient * tail;
      memory_[(position_ + line.base) & (kSize - 1)] = acc;
      x = tail - kCoefficient * acc;
    }
    buffer[i] = x;
  }
}

}  // namespace durnig
