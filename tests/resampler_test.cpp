#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/chunk_bridge.h"
#include "core/resamplers.h"
#include "support/signal.h"

namespace talv {
namespace {

// Runs `outputs` steps of a resampler over `input` (zeros once it runs out)
// and records the outputs and how many inputs each step took.
template <class R>
struct Trace {
  std::vector<float> left, right;
  std::vector<int> taken_per_step;
  int taken = 0;

  Trace(R& r, const std::vector<float>& input, int outputs) {
    for (int n = 0; n < outputs; ++n) {
      const int before = taken;
      float l = 0.0f, rr = 0.0f;
      r.Step(l, rr, [&](float& in_l, float& in_r) {
        const float x = taken < static_cast<int>(input.size()) ? input[taken] : 0.0f;
        in_l = x;
        in_r = -x;
        ++taken;
      });
      left.push_back(l);
      right.push_back(rr);
      taken_per_step.push_back(taken - before);
    }
  }
};

template <class R>
R Made() {
  R r;
  r.Init();
  return r;
}

TEST(Resamplers, TakeTheirInputsInAFixedPattern) {
  {
    auto r = Made<Decimator2To1>();
    Trace run(r, {}, 24);
    EXPECT_EQ(run.taken, 48);
    EXPECT_EQ(run.taken_per_step, std::vector<int>(24, 2));
  }
  {
    auto r = Made<Upsampler32To48>();
    Trace run(r, {}, 24);
    EXPECT_EQ(run.taken, 16);
    EXPECT_EQ(std::vector<int>(run.taken_per_step.begin(), run.taken_per_step.begin() + 6),
              (std::vector<int>{0, 1, 1, 0, 1, 1}));
    EXPECT_EQ(r.Phase(), 0);
  }
  {
    auto r = Made<Downsampler48To32>();
    Trace run(r, {}, 128);
    EXPECT_EQ(run.taken, 192);
    EXPECT_EQ(std::vector<int>(run.taken_per_step.begin(), run.taken_per_step.begin() + 4),
              (std::vector<int>{1, 2, 1, 2}));
    EXPECT_EQ(r.Phase(), 0);
  }
}

// Each phase's DC gain, the impulse response's sum and its first non-zero
// output, against an independent double-precision design.
TEST(Resamplers, DcGainAndImpulseResponseMatchTheDesign) {
  struct Expected {
    std::vector<double> dc_per_phase;
    double impulse_sum;
    int first_index;
    double first_value;
  };
  auto check = [](auto r, const Expected& e, const char* name) {
    SCOPED_TRACE(name);
    using R = decltype(r);
    const int L = R::kPhases;
    for (int p = 0; p < L; ++p) {
      double sum = 0.0;
      for (int k = 0; k < R::kTapsPerPhase; ++k) sum += r.Tap(p, k);
      EXPECT_NEAR(sum, e.dc_per_phase[p], 2e-6) << "phase " << p;
    }

    R dc = r;
    Trace settled(dc, std::vector<float>(200, 1.0f), 60);
    for (int n = 40; n < 60; ++n) {
      EXPECT_NEAR(settled.left[n], 1.0, 1e-4) << n;
      EXPECT_NEAR(settled.right[n], -1.0, 1e-4) << n;
    }

    std::vector<float> impulse(1, 1.0f);
    Trace response(r, impulse, 120);
    int first = -1;
    double sum = 0.0;
    for (int n = 0; n < 120; ++n) {
      if (first < 0 && response.left[n] != 0.0f) first = n;
      sum += response.left[n];
    }
    EXPECT_EQ(first, e.first_index);
    ASSERT_GE(first, 0);
    EXPECT_NEAR(response.left[first], e.first_value, e.first_value * 1e-4);
    EXPECT_NEAR(sum, e.impulse_sum, 2e-6);
  };
  check(Made<Decimator2To1>(), {{1.0}, 0.5, 1, 0.000497082383}, "decimator");
  check(Made<Upsampler32To48>(), {{1.0000268, 0.9999464, 1.0000268}, 1.5, 2, 0.000411543468},
        "upsampler");
  check(Made<Downsampler48To32>(), {{1.0, 1.0}, 0.666633407, 1, 0.000748249006}, "downsampler");
}

// A tone at `in_rate` through the resampler, measured at the output over a
// whole number of output periods (`period` samples): the tone's gain, and
// the level of everything else (images, aliases), both relative to the input.
// `total` is the whole output level relative to the input.
struct ToneResult {
  double gain, spurious, total;
};

template <class R>
ToneResult MeasureTone(double hz, double in_rate, double out_rate, int period) {
  auto r = Made<R>();
  std::vector<float> input(60000);
  for (size_t n = 0; n < input.size(); ++n)
    input[n] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * hz * n / in_rate));
  const int outputs = static_cast<int>(40000 * out_rate / in_rate);
  Trace run(r, input, outputs);
  const int skip = 200;
  const int count = (outputs - skip) / period * period;
  double c = 0.0, s = 0.0, power = 0.0;
  for (int n = skip; n < skip + count; ++n) {
    const double x = run.left[n];
    const double w = 2.0 * std::numbers::pi * hz * n / out_rate;
    c += x * std::cos(w);
    s += x * std::sin(w);
    power += x * x;
  }
  power /= count;
  const double amplitude = 2.0 * std::sqrt(c * c + s * s) / count;
  const double input_rms = 0.5 / std::sqrt(2.0);
  const double rest = std::max(power - amplitude * amplitude / 2.0, 0.0);
  return {amplitude / 0.5, std::sqrt(rest) / input_rms, std::sqrt(power) / input_rms};
}

TEST(Resamplers, PassTheBandAndRejectWhatWouldFoldBack) {
  // Pass band: level within 0.05 dB, nothing else above -60 dB.
  const ToneResult pass[] = {
      MeasureTone<Decimator2To1>(1000.0, 96000.0, 48000.0, 48),
      MeasureTone<Upsampler32To48>(1000.0, 32000.0, 48000.0, 48),
      MeasureTone<Downsampler48To32>(1000.0, 48000.0, 32000.0, 32),
  };
  for (const ToneResult& t : pass) {
    EXPECT_NEAR(t.gain, 1.0, 0.006);
    EXPECT_LT(t.spurious, 1e-3);
  }
  // A tone above the output's Nyquist frequency must not fold back: nothing
  // above -60 dB comes out.
  EXPECT_LT((MeasureTone<Decimator2To1>(40000.0, 96000.0, 48000.0, 1).total), 1e-3);
  EXPECT_LT((MeasureTone<Downsampler48To32>(22000.0, 48000.0, 32000.0, 1).total), 1e-3);
}

}  // namespace
}  // namespace talv

namespace talv {
namespace {

// A 32 kHz source behind the bridge: one 16-frame chunk per 24 host frames,
// the tone at its own frequency.
TEST(ChunkBridge, RendersWholeChunksAtTheRightRate) {
  ChunkBridge<16, 0> bridge;
  bridge.Init();
  int chunks = 0;
  double phase = 0.0;
  std::vector<float> out;
  float l[24], r[24];
  for (int call = 0; call < 2000; ++call) {
    bridge.Run(nullptr, nullptr, l, r, 24, [&](const ChunkBridge<16, 0>::Inputs&, dsp::FloatFrame* o) {
      ++chunks;
      for (int k = 0; k < 16; ++k, phase += 1000.0 / 32000.0)
        o[k] = {static_cast<float>(std::sin(2.0 * 3.141592653589793 * phase)), 0.0f};
    });
    out.insert(out.end(), l, l + 24);
  }
  EXPECT_NEAR(chunks, 2000, 1);
  const std::vector<float> settled(out.begin() + 4800, out.end());
  EXPECT_NEAR(testing::PitchByZeroCrossings(settled, 48000.0), 1000.0, 0.01);
}

// An identity process hands a 48 kHz input back, delayed, at its level.
TEST(ChunkBridge, IdentityPassesTheInputThrough) {
  ChunkBridge<32, 1> bridge;
  bridge.Init();
  std::vector<float> in(192), out;
  float l[192], r[192];
  double phase = 0.0;
  for (int block = 0; block < 200; ++block) {
    for (float& x : in) {
      x = 0.5f * static_cast<float>(std::sin(2.0 * 3.141592653589793 * phase));
      phase += 1000.0 / 48000.0;
    }
    const float* left[1] = {in.data()};
    const float* right[1] = {in.data()};
    bridge.Run(left, right, l, r, 192, [](const ChunkBridge<32, 1>::Inputs& i, dsp::FloatFrame* o) {
      for (int k = 0; k < 32; ++k) o[k] = i[0][k];
    });
    out.insert(out.end(), l, l + 192);
  }
  const std::vector<float> tail(out.end() - 9600, out.end());
  EXPECT_NEAR(testing::PitchByZeroCrossings(tail, 48000.0), 1000.0, 0.05);
  EXPECT_NEAR(testing::PeakDb(tail), testing::Db(0.5), 0.2);
}

}  // namespace
}  // namespace talv
