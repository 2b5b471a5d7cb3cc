#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "core/chunk_bridge.h"
#include "core/resamplers.h"
#include "durnig/ominous_voice.h"
#include "fendra/filter_bank.h"
#include "fendra/oversampling.h"
#include "mesvik/half_rate.h"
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
      for (int k = 0; k < R::kTapsPerPhase; ++k) sum += L * r.Tap(p, k);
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

// A tone in the pass band, its gain's tolerance and the most that images
// and aliases of it may reach, relative to it; then a tone between the
// output's and the input's Nyquist frequencies that must not fold back
// above `rejected_level` (none for interpolators).
struct Tones {
  double pass_hz, gain_tolerance, spurious;
  double rejected_hz = 0.0, rejected_level = 0.0;
};

// Every resampler in the tree as a function from a mono signal to its
// output. Stereo ones carry the signal on the left and its negation on the
// right, which must come out negated.
struct Resampler {
  const char* name;
  double in_rate, out_rate;
  std::function<std::vector<float>(const std::vector<float>&)> run;
  // Latency as the type states it.
  double latency_inputs, latency_outputs;
  Tones tones;
};

inline void Put(float& frame, float x) { frame = x; }
inline void Put(dsp::FloatFrame& frame, float x) { frame = {x, -x}; }
inline float Left(float frame, int&) { return frame; }
inline float Left(const dsp::FloatFrame& frame, int& unmirrored) {
  if (frame.r != -frame.l) ++unmirrored;
  return frame.l;
}

template <class R>
std::vector<float> RunSteps(const std::vector<float>& x, double ratio) {
  auto r = Made<R>();
  Trace run(r, x, static_cast<int>(static_cast<double>(x.size()) * ratio));
  int unmirrored = 0;
  for (size_t n = 0; n < run.left.size(); ++n) unmirrored += run.right[n] != -run.left[n];
  EXPECT_EQ(unmirrored, 0);
  return run.left;
}

template <class R>
struct FrameOf;
template <int L, int M, const auto& kTaps, class Frame>
struct FrameOf<dsp::PolyphaseFir<L, M, kTaps, Frame>> {
  using Type = Frame;
};

// A block form run over x in calls of the sizes in `pieces` (in turn, as
// many as it takes), or in one call.
template <class R>
std::vector<float> RunBlocks(const std::vector<float>& x, const std::vector<size_t>& pieces = {}) {
  constexpr size_t kIn = R::kPhaseStep;
  constexpr size_t kOut = R::kPhases;
  const size_t steps = x.size() / kIn;
  std::vector<typename FrameOf<R>::Type> in(steps * kIn), out(steps * kOut);
  for (size_t i = 0; i < in.size(); ++i) Put(in[i], x[i]);
  R r;
  r.Init();
  for (size_t done = 0, call = 0; done < steps; ++call) {
    const size_t n = std::min(pieces.empty() ? steps : pieces[call % pieces.size()], steps - done);
    r.Process(in.data() + done * kIn, out.data() + done * kOut, n);
    done += n;
  }
  std::vector<float> y(out.size());
  int unmirrored = 0;
  for (size_t i = 0; i < y.size(); ++i) y[i] = Left(out[i], unmirrored);
  EXPECT_EQ(unmirrored, 0);
  return y;
}

template <class R>
Resampler Steps(const char* name, double in_rate, double out_rate, Tones tones) {
  return {name, in_rate, out_rate,
          [=](const std::vector<float>& x) { return RunSteps<R>(x, out_rate / in_rate); },
          R::kLatencyInputs, R::kLatencyOutputs, tones};
}

template <class R>
Resampler Blocks(const char* name, double in_rate, Tones tones) {
  return {name, in_rate, in_rate * R::kPhases / R::kPhaseStep,
          [](const std::vector<float>& x) { return RunBlocks<R>(x); },
          R::kLatencyInputs, R::kLatencyOutputs, tones};
}

// The tone levels follow each filter's design: the core's and the meta-modulator's keep images and
// aliases 60 dB down, the texture processor's half-band and OMINOUS's
// decimator 40 dB.
std::vector<Resampler> AllResamplers() {
  const Tones tight = {1000, 0.006, 1e-3};
  const Tones loose = {1000, 0.02, 1e-2};
  return {
      Steps<Decimator2To1>("Decimator2To1", 96000, 48000, {1000, 0.006, 1e-3, 40000, 1e-3}),
      Steps<Upsampler32To48>("Upsampler32To48", 32000, 48000, tight),
      Steps<Downsampler48To32>("Downsampler48To32", 48000, 32000, {1000, 0.006, 1e-3, 22000, 1e-3}),
      Blocks<fendra::Upsampler1To6>("fendra::Upsampler1To6", 48000, tight),
      Blocks<fendra::Downsampler6To1>("fendra::Downsampler6To1", 288000, {1000, 0.006, 1e-3, 36000, 1e-3}),
      Blocks<fendra::Decimator3To1>("fendra::Decimator3To1", 48000, {1000, 0.006, 1e-3, 12000, 1e-3}),
      Blocks<fendra::Decimator4To1>("fendra::Decimator4To1", 16000, {250, 0.006, 1e-3, 3000, 1e-3}),
      Blocks<fendra::Interpolator1To4>("fendra::Interpolator1To4", 4000, {250, 0.006, 1e-3}),
      Blocks<fendra::Interpolator1To3>("fendra::Interpolator1To3", 16000, tight),
      Blocks<mesvik::Downsampler2>("mesvik::Downsampler2", 32000, {1000, 0.02, 1e-2, 12000, 1e-2}),
      Blocks<mesvik::Upsampler2>("mesvik::Upsampler2", 16000, loose),
      Blocks<durnig::Decimator8>("durnig::Decimator8", 256000, {1000, 0.02, 1e-2, 24000, 1e-2}),
  };
}

// A click arrives as late as the type says. The click is a Gaussian pulse
// four samples wide at the lower rate, smooth enough to pass every filter
// with its shape intact; its centroid moves by exactly the filter's delay.
TEST(Resamplers, AClickArrivesAfterItsLatency) {
  for (const Resampler& r : AllResamplers()) {
    SCOPED_TRACE(r.name);
    const double ratio = r.out_rate / r.in_rate;
    const double sigma = 4.0 * std::max(1.0, 1.0 / ratio);  // in input samples
    const double centre = 12.0 * sigma + 100.0;
    std::vector<float> x(static_cast<size_t>(2.0 * centre) + 600, 0.0f);
    for (size_t i = 0; i < x.size(); ++i) {
      const double u = (static_cast<double>(i) - centre) / sigma;
      x[i] = static_cast<float>(std::exp(-0.5 * u * u));
    }
    const std::vector<float> y = r.run(x);
    double sum = 0.0, moment = 0.0;
    for (size_t j = 0; j < y.size(); ++j) {
      sum += y[j];
      moment += static_cast<double>(j) * y[j];
    }
    ASSERT_GT(sum, 0.0);
    const double latency = moment / sum / ratio - centre;  // in input samples
    EXPECT_NEAR(latency, r.latency_inputs, 1e-3);
    EXPECT_NEAR(latency * ratio, r.latency_outputs, 1e-3);
  }
}

// A tone through the resampler, measured at the output over a whole number
// of periods: its gain, the level of everything else (images, aliases) and
// the whole output level, all relative to the input.
struct ToneResult {
  double gain, spurious, total;
};

ToneResult MeasureTone(const Resampler& r, double hz) {
  std::vector<float> input(static_cast<size_t>(0.4 * r.in_rate));
  for (size_t n = 0; n < input.size(); ++n)
    input[n] = static_cast<float>(
        0.5 * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(n) / r.in_rate));
  const std::vector<float> y = r.run(input);
  // The settled part, clear of the start and of the end of the input.
  const size_t skip = static_cast<size_t>(0.05 * r.out_rate);
  const size_t count = static_cast<size_t>(0.3 * r.out_rate);
  double c = 0.0, s = 0.0, power = 0.0;
  for (size_t n = skip; n < skip + count; ++n) {
    const double w = 2.0 * std::numbers::pi * hz * static_cast<double>(n) / r.out_rate;
    c += y[n] * std::cos(w);
    s += y[n] * std::sin(w);
    power += static_cast<double>(y[n]) * y[n];
  }
  power /= static_cast<double>(count);
  const double amplitude = 2.0 * std::sqrt(c * c + s * s) / static_cast<double>(count);
  const double input_rms = 0.5 / std::sqrt(2.0);
  const double rest = std::max(power - amplitude * amplitude / 2.0, 0.0);
  return {amplitude / 0.5, std::sqrt(rest) / input_rms, std::sqrt(power) / input_rms};
}

TEST(Resamplers, PassTheBandAndRejectWhatWouldFoldBack) {
  for (const Resampler& r : AllResamplers()) {
    SCOPED_TRACE(r.name);
    const Tones& t = r.tones;
    const ToneResult pass = MeasureTone(r, t.pass_hz);
    EXPECT_NEAR(pass.gain, 1.0, t.gain_tolerance);
    EXPECT_LT(pass.spurious, t.spurious);
    if (t.rejected_hz > 0.0) {
      EXPECT_LT(MeasureTone(r, t.rejected_hz).total, t.rejected_level);
    }
  }
}

// The block forms keep their history across calls: any split of the input
// (some calls longer than one internal pass) gives the same bits as one call.
template <class R>
void ExpectPiecesMatchOneCall() {
  const std::vector<float> x = testing::WhiteNoise(4800, 0.8f, 7);
  EXPECT_EQ(RunBlocks<R>(x, {1, 2, 5, 3, 16, 40, 7}), RunBlocks<R>(x));
}

TEST(Resamplers, BlockFormsGiveTheSameOutputInPiecesAsInOneCall) {
  ExpectPiecesMatchOneCall<fendra::Upsampler1To6>();
  ExpectPiecesMatchOneCall<fendra::Downsampler6To1>();
  ExpectPiecesMatchOneCall<fendra::Decimator3To1>();
  ExpectPiecesMatchOneCall<fendra::Decimator4To1>();
  ExpectPiecesMatchOneCall<fendra::Interpolator1To4>();
  ExpectPiecesMatchOneCall<fendra::Interpolator1To3>();
  ExpectPiecesMatchOneCall<mesvik::Downsampler2>();
  ExpectPiecesMatchOneCall<mesvik::Upsampler2>();
  ExpectPiecesMatchOneCall<durnig::Decimator8>();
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
