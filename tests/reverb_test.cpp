#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "durnig/space_reverb.h"
#include "kalvo/reverb.h"
#include "mesvik/reverb.h"
#include "support/signal.h"

namespace {

using talv::testing::AllFinite;
using talv::testing::Energy;
using talv::testing::WhiteNoise;

constexpr int kRate32 = 32000;

// One reverb with its memory, driven through two channel arrays whatever
// the class's own frame format.
template <class R>
struct Rig {
  std::unique_ptr<int16_t[]> memory = std::make_unique<int16_t[]>(R::kMemorySize);
  R reverb{};

  explicit Rig(float amount = 1.0f, float input_gain = 0.2f, float time = 0.7f) {
    reverb.Init(memory.get());
    reverb.amount = amount;
    reverb.input_gain = input_gain;
    reverb.time = time;
  }
  void Process(float* left, float* right, size_t count) {
    if constexpr (std::is_same_v<R, mesvik::Reverb>) {
      std::vector<dsp::FloatFrame> frames(count);
      for (size_t i = 0; i < count; ++i) frames[i] = {left[i], right[i]};
      reverb.Process(frames.data(), count);
      for (size_t i = 0; i < count; ++i) {
        left[i] = frames[i].l;
        right[i] = frames[i].r;
      }
    } else {
      reverb.Process(left, right, count);
    }
  }
  // Processes `count` samples of `input` (zeros past its end), in calls of
  // `chunk`; returns left and right.
  std::pair<std::vector<float>, std::vector<float>> Run(const std::vector<float>& input,
                                                        size_t count, size_t chunk = 32) {
    std::vector<float> l(count, 0.0f), r(count, 0.0f);
    for (size_t i = 0; i < count && i < input.size(); ++i) {
      l[i] = input[i];
      r[i] = 0.5f * input[i];
    }
    for (size_t at = 0; at < count; at += chunk)
      Process(l.data() + at, r.data() + at, std::min(chunk, count - at));
    return {l, r};
  }
  int CountNonZero() const {
    int n = 0;
    for (int i = 0; i < R::kMemorySize; ++i) n += memory[i] != 0;
    return n;
  }
};

template <class R>
class ReverbTest : public ::testing::Test {};
using ReverbTypes = ::testing::Types<mesvik::Reverb, durnig::SpaceReverb, kalvo::Reverb>;
TYPED_TEST_SUITE(ReverbTest, ReverbTypes);

// Both LFOs at their rates for the class's sample rate, stepped every 32
// samples: 0.5 Hz and 0.3 Hz.
TYPED_TEST(ReverbTest, LfoCoefficientsGiveTheirRates) {
  Rig<TypeParam> rig;
  const bool at48 = TypeParam::kSampleRate == 48000.0f;
  EXPECT_NEAR(rig.reverb.lfo_1.c, at48 ? 1.9999964f : 1.9999920f, 2.5e-7f);
  EXPECT_NEAR(rig.reverb.lfo_2.c, at48 ? 1.9999987f : 1.9999970f, 2.5e-7f);
  // The swing of the cosine stays at 0.5 over a minute of steps.
  float low = 1.0f, high = -1.0f;
  for (int i = 0; i < 60 * 48000 / 32; ++i) {
    rig.reverb.lfo_2.Step();
    low = std::min(low, rig.reverb.lfo_2.a);
    high = std::max(high, rig.reverb.lfo_2.a);
  }
  EXPECT_NEAR(high, 0.5f, 1e-3f);
  EXPECT_NEAR(low, -0.5f, 1e-3f);
}

TYPED_TEST(ReverbTest, AmountZeroPassesTheInputExactlyWhileTheMemoryFills) {
  Rig<TypeParam> rig(0.0f, 0.5f, 0.8f);
  const std::vector<float> input = WhiteNoise(4000, 0.5f);
  const auto [l, r] = rig.Run(input, 4000);
  for (size_t i = 0; i < input.size(); ++i) {
    ASSERT_EQ(l[i], input[i]) << i;
    ASSERT_EQ(r[i], 0.5f * input[i]) << i;
  }
  EXPECT_GT(rig.CountNonZero(), 1000);
}

TYPED_TEST(ReverbTest, AmountOneLeavesNoDryInput) {
  Rig<TypeParam> rig(1.0f, 0.0f, 0.8f);
  const auto [l, r] = rig.Run(WhiteNoise(4000, 0.5f), 4000);
  EXPECT_EQ(Energy(l, 0, l.size()) + Energy(r, 0, r.size()), 0.0);
}

TYPED_TEST(ReverbTest, BurstLeavesADecayingStereoTail) {
  Rig<TypeParam> rig(1.0f, 0.2f, 0.7f);
  const size_t second = static_cast<size_t>(TypeParam::kSampleRate);
  const auto [l, r] = rig.Run(WhiteNoise(second / 20, 0.5f), 6 * second);
  const double early = Energy(l, second / 10, second / 2) + Energy(r, second / 10, second / 2);
  const double late = Energy(l, 5 * second, 6 * second) + Energy(r, 5 * second, 6 * second);
  EXPECT_GT(early, 1.0);
  EXPECT_LT(late, early * 1e-4);
  // The two branches give two different sides.
  double difference = 0.0;
  for (size_t i = second / 10; i < second / 2; ++i) difference += std::fabs(l[i] - r[i]);
  EXPECT_GT(difference, 1.0);
}

// The LFOs step on the write position, not per call: any split of the same
// input gives the same output, calls of 0 samples included.
TYPED_TEST(ReverbTest, SplitCallsMatchOneCall) {
  const std::vector<float> input = WhiteNoise(3000, 0.4f, 7);
  Rig<TypeParam> whole;
  const auto [wl, wr] = whole.Run(input, 3000, 3000);
  Rig<TypeParam> split;
  std::vector<float> l(input), r(input.size());
  for (size_t i = 0; i < r.size(); ++i) r[i] = 0.5f * input[i];
  const size_t sizes[] = {5, 27, 0, 1, 31, 64, 0, 13};
  size_t at = 0;
  for (int k = 0; at < input.size(); ++k) {
    const size_t n = std::min(sizes[k % 8], input.size() - at);
    split.Process(l.data() + at, r.data() + at, n);
    at += n;
  }
  EXPECT_EQ(std::memcmp(l.data(), wl.data(), l.size() * sizeof(float)), 0);
  EXPECT_EQ(std::memcmp(r.data(), wr.data(), r.size() * sizeof(float)), 0);
}

TYPED_TEST(ReverbTest, LoudInputSaturatesTheMemoryAndTheTailStaysBounded) {
  Rig<TypeParam> rig(1.0f, 1.0f, 0.9f);
  rig.Run(WhiteNoise(2000, 1e6f), 2000);
  bool high = false, low = false;
  for (int i = 0; i < TypeParam::kMemorySize; ++i) {
    high = high || rig.memory[i] == 32767;
    low = low || rig.memory[i] == -32768;
  }
  EXPECT_TRUE(high);
  EXPECT_TRUE(low);
  // Past the few samples that the branch low-passes take to forget the
  // burst, everything comes from the saturated memory.
  const auto [l, r] = rig.Run({}, 40000);
  for (size_t i = 100; i < l.size(); ++i) {
    ASSERT_LT(std::fabs(l[i]), 1000.0f) << i;
    ASSERT_LT(std::fabs(r[i]), 1000.0f) << i;
  }
}

TYPED_TEST(ReverbTest, StaysFiniteWithEveryParameterAtZeroAndAtOne) {
  for (float v : {0.0f, 1.0f}) {
    Rig<TypeParam> rig(v, v, v);
    rig.reverb.diffusion = v;
    rig.reverb.low_pass = v;
    const auto [l, r] = rig.Run(WhiteNoise(100000, 0.8f, 3), 160000);
    EXPECT_TRUE(AllFinite(l) && AllFinite(r)) << "all parameters at " << v;
  }
}

// The kalvo and mesvik reverbs work in runs of samples, line after line;
// they must give what the sample-by-sample reverb gives, bit for bit:
// through several turns of the memory (runs that would wrap fall back), a
// saturating burst, calls of every length, settings that change between
// calls and LFOs a whisker past their swing, where the mesvik tap of delay 2
// reaches the entry that the first line writes next.
template <class R>
class ReverbRunsTest : public ::testing::Test {};
using RunReverbTypes = ::testing::Types<kalvo::Reverb, mesvik::Reverb>;
TYPED_TEST_SUITE(ReverbRunsTest, RunReverbTypes);

TYPED_TEST(ReverbRunsTest, RunsMatchTheSampleBySampleReverb) {
  using SampleBySample = typename TypeParam::DelayReverb;
  Rig<TypeParam> runs;
  Rig<SampleBySample> samples;
  for (auto* reverb : {static_cast<SampleBySample*>(&runs.reverb), &samples.reverb})
    for (dsp::ReverbLfo* lfo : {&reverb->lfo_1, &reverb->lfo_2}) {
      lfo->a *= 1.0002f;
      lfo->b *= 1.0002f;
    }
  constexpr size_t kCount = 3 * TypeParam::kMemorySize + 1234;
  std::vector<float> l = WhiteNoise(kCount, 0.3f, 11);
  std::vector<float> r = WhiteNoise(kCount, 0.3f, 12);
  for (size_t i = 20000; i < 22000; ++i) l[i] *= 1e4f;
  std::vector<float> l2 = l, r2 = r;
  const size_t calls[] = {24, 8, 7, 0, 1, 33, 16, 9};
  size_t at = 0;
  for (int call = 0; at < kCount; ++call) {
    const size_t n = std::min(calls[call % std::size(calls)], kCount - at);
    const float t = static_cast<float>(call % 5) / 4.0f;
    for (auto* reverb : {static_cast<SampleBySample*>(&runs.reverb), &samples.reverb}) {
      reverb->amount = 0.1f + 0.8f * t;
      reverb->time = 0.35f + 0.63f * t;
      reverb->low_pass = 0.3f + 0.6f * (1.0f - t);
      reverb->diffusion = 0.625f;
    }
    runs.Process(l.data() + at, r.data() + at, n);
    samples.Process(l2.data() + at, r2.data() + at, n);
    at += n;
  }
  ASSERT_TRUE(AllFinite(l) && AllFinite(r));
  EXPECT_EQ(std::memcmp(l.data(), l2.data(), kCount * sizeof(float)), 0);
  EXPECT_EQ(std::memcmp(r.data(), r2.data(), kCount * sizeof(float)), 0);
  EXPECT_EQ(std::memcmp(runs.memory.get(), samples.memory.get(), TypeParam::kMemorySize * sizeof(int16_t)), 0);
}

// The SPACE freeze: full time, no input and an open low-pass keep the tank
// ringing; only the 16-bit rounding and the interpolated tap's dulling of
// the highs take anything away.
TEST(SpaceReverb, FreezeRecirculatesWithoutDecay) {
  Rig<durnig::SpaceReverb> rig(0.4f, 0.2f, 0.8f);
  rig.reverb.diffusion = 0.6625f;
  rig.reverb.low_pass = 0.825f;
  rig.Run(WhiteNoise(kRate32, 0.5f), kRate32);
  rig.reverb.input_gain = 0.0f;
  rig.reverb.time = 1.0f;
  rig.reverb.low_pass = 1.0f;
  const auto [l, r] = rig.Run({}, 11 * kRate32);
  const double first = Energy(l, 0, kRate32) + Energy(r, 0, kRate32);
  const double last = Energy(l, 10 * kRate32, 11 * kRate32) + Energy(r, 10 * kRate32, 11 * kRate32);
  EXPECT_GT(first, 1.0);
  EXPECT_GT(last, 0.25 * first);
  EXPECT_LT(last, first);
}

}  // namespace
