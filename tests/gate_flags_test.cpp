/*
 * Turns a ten-sample gate into per-sample flags, first in one pass and then cut in two at each
 * inner position, and expects equal results. Each flag derives from the one before, so a block
 * must start from the last block's final flag.
 */
#include <gtest/gtest.h>

#include <vector>

#include "dsp/gate_flags.h"

namespace dsp {
namespace {

std::vector<GateFlags> Write(const std::vector<int>& gate, GateFlags* previous) {
  std::vector<GateFlags> out;
  for (int g : gate) {
    *previous = NextGateFlags(*previous, g != 0);
    out.push_back(*previous);
  }
  return out;
}

TEST(GateFlags, MarkRunsTheSameWhetherOrNotABlockSplitsThem) {
  const std::vector<int> gate = {0, 1, 1, 1, 0, 0, 1, 0, 1, 1};
  const std::vector<GateFlags> expected = {0, 3, 1, 1, 4, 0, 3, 4, 3, 1};
  GateFlags previous = kGateLow;
  EXPECT_EQ(Write(gate, &previous), expected);

  for (size_t split = 1; split < gate.size(); ++split) {
    // Carried across the cut: at split 2 the second half starts high, and a fresh low here would
    // give 3 instead of 1.
    GateFlags carried = kGateLow;
    std::vector<GateFlags> joined = Write({gate.begin(), gate.begin() + split}, &carried);
    const std::vector<GateFlags> second = Write({gate.begin() + split, gate.end()}, &carried);
    joined.insert(joined.end(), second.begin(), second.end());
    EXPECT_EQ(joined, expected) << "split at " << split;
  }

  int rising = 0;
  for (GateFlags f : expected) rising += (f & kGateRising) != 0;
  EXPECT_EQ(rising, 3);  // one per run of high samples
}

}  // namespace
}  // namespace dsp
