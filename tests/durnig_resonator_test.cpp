#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "durnig/modal_resonator.h"
#include "durnig/rates.h"
#include "support/signal.h"

namespace {

using durnig::ModalResonator;
using talv::testing::AllFinite;
using talv::testing::PeakDb;

constexpr size_t kLength = 4096;

struct Outputs {
  std::vector<float> centre, sides;
};

// A struck and bowed resonator at `hz`, its smoothed parameters settled
// first, run in calls of the sizes in `pieces` (in turn).
Outputs Played(float hz, const std::vector<size_t>& pieces) {
  auto resonator = std::make_unique<ModalResonator>();
  resonator->Init(52);
  resonator->frequency = hz / durnig::kSampleRate;
  resonator->geometry = 0.3f;
  resonator->brightness = 0.7f;
  resonator->damping = 0.5f;
  resonator->position = 0.3f;
  resonator->modulation_offset = 0.2f;
  resonator->modulation_rate = 50.0f / durnig::kSampleRate;  // the sides' weights move every sample
  std::vector<float> silence(durnig::kBlockSize, 0.0f), scratch(durnig::kBlockSize);
  for (int i = 0; i < 8; ++i)
    resonator->Process(silence.data(), silence.data(), scratch.data(), scratch.data(), silence.size());

  std::vector<float> input(kLength, 0.0f), bow(kLength, 0.5f);
  input[0] = 1.0f;
  Outputs out{std::vector<float>(kLength), std::vector<float>(kLength)};
  for (size_t done = 0, call = 0; done < kLength; ++call) {
    const size_t n = std::min(pieces[call % pieces.size()], kLength - done);
    resonator->Process(bow.data() + done, input.data() + done, out.centre.data() + done,
                       out.sides.data() + done, n);
    done += n;
  }
  return out;
}

double DifferenceDb(const std::vector<float>& a, const std::vector<float>& b) {
  std::vector<float> d(a.size());
  for (size_t i = 0; i < a.size(); ++i) d[i] = a[i] - b[i];
  return PeakDb(d) - PeakDb(a);
}

// The modes run several samples at a time; blocks of any size, cut anywhere,
// give the sound of whole blocks. At 220 Hz all 52 modes sound, at 2.5 kHz
// only the few below the top of the band.
TEST(DurnigResonator, BlocksCutIntoAnyPiecesSoundTheSame) {
  for (float hz : {220.0f, 2500.0f}) {
    const Outputs whole = Played(hz, {durnig::kBlockSize});
    ASSERT_TRUE(AllFinite(whole.centre) && AllFinite(whole.sides));
    ASSERT_GT(PeakDb(whole.centre), -60.0) << hz;
    ASSERT_GT(PeakDb(whole.sides), -60.0) << hz;
    for (const std::vector<size_t>& pieces :
         std::vector<std::vector<size_t>>{{5, 11}, {1, 7, 3, 5}, {13, 2, 1}}) {
      const Outputs cut = Played(hz, pieces);
      EXPECT_LT(DifferenceDb(whole.centre, cut.centre), -100.0) << hz << " Hz, " << pieces[0];
      EXPECT_LT(DifferenceDb(whole.sides, cut.sides), -100.0) << hz << " Hz, " << pieces[0];
    }
  }
}

}  // namespace
