#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "core/fx_params.h"
#include "core/fx_rack.h"
#include "dsp/random.h"
#include "support/signal.h"

namespace talv {
namespace {

using testing::AllFinite;
using testing::Energy;
using testing::LargestStep;

constexpr int kBlock = 192;
constexpr int kSecond = 48000;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

FxSettings DefaultFx() {
  FxSettings fx;
  for (int i = 0; i < kGranularParamCount; ++i)
    fx.granular[i] = GranularParamTable()[i].default_value;
  for (int i = 0; i < kEchoParamCount; ++i) fx.echo[i] = TapeEchoParamTable()[i].default_value;
  for (int i = 0; i < kReverbParamCount; ++i) fx.reverb[i] = ReverbParamTable()[i].default_value;
  return fx;
}

float EchoTime(int index) { return static_cast<float>(index) / 13.0f; }

// A rack, its settings, the six send buses and the mix of one block.
struct Rig {
  std::unique_ptr<FxRack> rack = std::make_unique<FxRack>();
  FxSettings fx = DefaultFx();
  float tempo = 120.0f;
  float sends[6][kBlock] = {};
  float left[kBlock] = {};
  float right[kBlock] = {};
  uint32_t seed = 5;

  Rig() { rack->Init(); }

  void Block() {
    rack->Process(fx, sends[0], sends[1], sends[2], sends[3], sends[4], sends[5], tempo, left,
                  right, kBlock);
  }
  // Runs `samples` (a multiple of the block) from a silent mix; the sends as
  // `fill` leaves them before each block. Returns left and right.
  template <class Fill>
  std::pair<std::vector<float>, std::vector<float>> Run(int samples, Fill&& fill) {
    std::vector<float> l, r;
    for (int at = 0; at < samples; at += kBlock) {
      std::memset(sends, 0, sizeof sends);
      fill(at);
      std::memset(left, 0, sizeof left);
      std::memset(right, 0, sizeof right);
      Block();
      l.insert(l.end(), left, left + kBlock);
      r.insert(r.end(), right, right + kBlock);
    }
    return {l, r};
  }
  std::pair<std::vector<float>, std::vector<float>> Silence(int samples) {
    return Run(samples, [](int) {});
  }
  float Noise(float level) {
    seed = dsp::LcgStep(seed);
    return level * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
  }
  void NoiseInto(int send, float level) {
    for (float& x : sends[send]) x = Noise(level);
  }
};

int PeakIndex(const std::vector<float>& v) {
  int best = 0;
  for (int i = 1; i < static_cast<int>(v.size()); ++i)
    if (std::fabs(v[i]) > std::fabs(v[best])) best = i;
  return best;
}

// Send B alone, returned at full level, with the tone filters wide open.
void EchoOnly(Rig& rig, float time, float feedback, float ping_pong, float wow) {
  rig.fx.echo[0] = time;
  rig.fx.echo[1] = feedback;
  rig.fx.echo[2] = 0.5f;
  rig.fx.echo[3] = ping_pong;
  rig.fx.echo[4] = wow;
  rig.fx.returns[0] = 0.0f;
  rig.fx.returns[1] = 1.0f;
  rig.fx.returns[2] = 0.0f;
}

// An impulse on send B after the smoothed delay has settled: one repeat,
// exactly at the division's length, nothing before it and no second one.
TEST(TapeEcho, ImpulseRepeatsOnceAtTheDivision) {
  struct Case {
    float tempo;
    int time_index;
    int delay;
  };
  const Case cases[] = {
      {120.0f, 8, 24000},    // one beat
      {120.0f, 13, 96000},   // one bar
      {300.0f, 0, 1200},     // 1/32 at the fastest tempo
      {20.0f, 13, 143424},   // capped so that the wow excursion still fits the line
      {20000.0f, 0, 32},     // the shortest delay
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.tempo << " BPM, TIME " << c.time_index);
    Rig rig;
    rig.tempo = c.tempo;
    EchoOnly(rig, EchoTime(c.time_index), 0.0f, 0.0f, 0.0f);
    rig.Silence(300 * kBlock);
    const int length = (c.delay + 6000) / kBlock * kBlock + kBlock;
    const auto [l, r] = rig.Run(length, [&](int at) {
      if (at == 0) rig.sends[2][0] = 1.0f;
    });
    EXPECT_EQ(PeakIndex(l), c.delay);
    EXPECT_GT(l[c.delay], 0.9f);
    EXPECT_LT(Energy(l, 0, c.delay), 1e-12);
    EXPECT_LT(std::fabs(l[c.delay + 3000]), 1e-4f);
    EXPECT_LT(std::fabs(l.back()), 1e-4f);
    EXPECT_EQ(Energy(r, 0, length), 0.0);
  }
}

// At the slowest tempo and the longest division with full wow, the read head
// never passes the write head: a signal that starts now is not heard before
// the shortest point of the wow swing.
TEST(TapeEcho, LongestDelayWithFullWowStaysBehindTheWriteHead) {
  Rig rig;
  rig.tempo = 20.0f;
  EchoOnly(rig, 1.0f, 0.0f, 0.0f, 1.0f);
  rig.Silence(300 * kBlock);
  const int earliest = static_cast<int>(TapeEcho::kMaxDelay * (1.0f - TapeEcho::kWowDepth));
  const auto [l, r] = rig.Run(760 * kBlock, [&](int) {
    for (int i = 0; i < kBlock; ++i) rig.sends[2][i] = rig.sends[3][i] = 1.0f;
  });
  EXPECT_EQ(Energy(l, 0, earliest - 10) + Energy(r, 0, earliest - 10), 0.0);
  EXPECT_GT(Energy(l, earliest, static_cast<int>(l.size())), 1.0);  // and then it is heard
}

TEST(TapeEcho, PingPongSendsTheFirstRepeatToTheOtherSide) {
  Rig rig;
  EchoOnly(rig, EchoTime(8), 0.5f, 1.0f, 0.0f);
  rig.Silence(300 * kBlock);
  const auto [l, r] = rig.Run(260 * kBlock, [&](int at) {
    if (at == 0) rig.sends[3][0] = 1.0f;  // right input
  });
  EXPECT_EQ(PeakIndex(l), 24000);
  EXPECT_EQ(Energy(r, 0, 47990), 0.0);
  EXPECT_EQ(PeakIndex(r), 48000);
  EXPECT_GT(std::fabs(r[48000]), 0.2f);
  EXPECT_LT(Energy(l, 47000, 49000), 1e-8 * Energy(r, 47000, 49000));
}

TEST(FxRack, ReturnsAtZeroLeaveTheMixUnchangedWhileTheEffectsRun) {
  Rig rig;
  rig.fx.returns[0] = rig.fx.returns[1] = rig.fx.returns[2] = 0.0f;
  for (int b = 0; b < 100; ++b) {
    for (int s = 0; s < 6; ++s) rig.NoiseInto(s, 0.5f);
    float dry_left[kBlock], dry_right[kBlock];
    for (int i = 0; i < kBlock; ++i) {
      dry_left[i] = rig.left[i] = rig.Noise(0.7f);
      dry_right[i] = rig.right[i] = rig.Noise(0.7f);
    }
    rig.Block();
    ASSERT_EQ(std::memcmp(dry_left, rig.left, sizeof dry_left), 0) << "block " << b;
    ASSERT_EQ(std::memcmp(dry_right, rig.right, sizeof dry_right), 0) << "block " << b;
  }
  EXPECT_GT(rig.rack->MeterB(), 0.01f);
  EXPECT_GT(rig.rack->MeterC(), 0.01f);
}

// TIME 1 and DAMPING 0, the longest and brightest tail: a minute after a
// burst its energy per second has only ever fallen.
TEST(SendReverb, TailEnergyNeverRisesOverAMinute) {
  Rig rig;
  rig.fx.reverb[0] = 1.0f;
  rig.fx.reverb[1] = 0.0f;
  rig.fx.returns[0] = rig.fx.returns[1] = 0.0f;
  rig.fx.returns[2] = 1.0f;
  rig.Run(kSecond / 4, [&](int) {
    rig.NoiseInto(4, 0.5f);
    rig.NoiseInto(5, 0.5f);
  });
  const auto [l, r] = rig.Silence(60 * kSecond);
  std::vector<double> per_second;
  for (int s = 0; s < 60; ++s)
    per_second.push_back(Energy(l, s * kSecond, (s + 1) * kSecond) +
                         Energy(r, s * kSecond, (s + 1) * kSecond));
  EXPECT_GT(per_second[0], 10.0);
  for (int s = 1; s < 60; ++s) EXPECT_LE(per_second[s], per_second[s - 1]) << "second " << s;
  EXPECT_LT(per_second[59], per_second[0] * 1e-3);
}

TEST(SendReverb, StaysFiniteWithEveryParameterAtZeroAndAtOne) {
  for (float v : {0.0f, 1.0f}) {
    Rig rig;
    for (float& p : rig.fx.reverb) p = v;
    rig.fx.returns[2] = 1.0f;
    const auto [l, r] = rig.Run(10 * kSecond, [&](int at) {
      if (at < 5 * kSecond) {
        rig.NoiseInto(4, 1.0f);
        rig.NoiseInto(5, 1.0f);
      }
    });
    EXPECT_TRUE(AllFinite(l) && AllFinite(r)) << "all at " << v;
    EXPECT_GT(rig.rack->MeterC(), 0.0f);
  }
}

TEST(FxRack, SanitizedValuesAreWithinRangeOrTheDefault) {
  FxSettings fx = DefaultFx();
  fx.granular[2] = kNaN;      // PITCH
  fx.granular[0] = -3.0f;     // POSITION
  fx.echo[2] = 7.0f;          // TONE
  fx.reverb[1] = -kInf;       // DAMPING
  fx.returns[0] = kInf;
  fx.returns[2] = -0.5f;
  const FxSettings s = SanitizeFxSettings(fx);
  EXPECT_EQ(s.granular[2], 0.5f);
  EXPECT_EQ(s.granular[0], 0.0f);
  EXPECT_EQ(s.echo[2], 1.0f);
  EXPECT_EQ(s.reverb[1], ReverbParamTable()[1].default_value);
  EXPECT_EQ(s.returns[0], 0.8f);
  EXPECT_EQ(s.returns[2], 0.0f);
  EXPECT_EQ(s.echo[0], TapeEchoParamTable()[0].default_value);
}

// A bad value in any field, or a bad tempo, never makes the output
// non-finite or leaves something non-finite behind once it is corrected.
TEST(FxRack, BadValuesNeverReachTheOutputOrTheState) {
  const float bad[] = {kNaN, kInf, -kInf, 1e30f, -1e30f, 2.5f, -1.0f};
  auto field = [](FxSettings& fx, int i) -> float& {
    if (i < kGranularParamCount) return fx.granular[i];
    i -= kGranularParamCount;
    if (i < kEchoParamCount) return fx.echo[i];
    i -= kEchoParamCount;
    if (i < kReverbParamCount) return fx.reverb[i];
    return fx.returns[i - kReverbParamCount];
  };
  const int fields = kGranularParamCount + kEchoParamCount + kReverbParamCount + kReturnCount;
  auto busy = [](Rig& rig) {
    return [&rig](int) {
      for (int s = 0; s < 6; ++s) rig.NoiseInto(s, 0.8f);
    };
  };
  for (int f = 0; f <= fields; ++f) {
    for (float v : bad) {
      SCOPED_TRACE(::testing::Message() << "field " << f << " = " << v);
      Rig rig;
      const float good = f < fields ? field(rig.fx, f) : rig.tempo;
      (f < fields ? field(rig.fx, f) : rig.tempo) = v;
      const auto [l, r] = rig.Run(20 * kBlock, busy(rig));
      (f < fields ? field(rig.fx, f) : rig.tempo) = good;
      const auto [l2, r2] = rig.Run(20 * kBlock, busy(rig));
      bool bounded = true;
      for (const auto* v2 : {&l, &r, &l2, &r2})
        for (float x : *v2) bounded = bounded && std::fabs(x) < 100.0f;
      EXPECT_TRUE(bounded);
      EXPECT_TRUE(std::isfinite(rig.rack->MeterA()) && std::isfinite(rig.rack->MeterB()) &&
                  std::isfinite(rig.rack->MeterC()));
    }
  }
}

// Send A alone at full return: a tone comes back from the texture processor
// in every mode (dense grains: the default DENSITY plays few), and the meter
// shows it.
TEST(SendA, EveryModeReturnsTheSend) {
  for (int mode = 0; mode < 4; ++mode) {
    SCOPED_TRACE(mode);
    Rig rig;
    rig.fx.granular[9] = mode / 3.0f;
    rig.fx.granular[3] = 0.9f;
    rig.fx.returns[0] = 1.0f;
    rig.fx.returns[1] = rig.fx.returns[2] = 0.0f;
    double t = 0.0;
    const auto [l, r] = rig.Run(2 * kSecond, [&](int) {
      for (int i = 0; i < kBlock; ++i, t += 1.0 / kSecond)
        rig.sends[0][i] = rig.sends[1][i] = 0.3f * static_cast<float>(std::sin(2.0 * M_PI * 330.0 * t));
    });
    EXPECT_GT(testing::RmsDb(l, kSecond), -30.0);
    EXPECT_GT(testing::RmsDb(r, kSecond), -30.0);
    EXPECT_TRUE(AllFinite(l) && AllFinite(r));
    EXPECT_GT(rig.rack->MeterA(), 0.01f);
  }
}

// SPECTRAL sounds only once its first frame is through: with a tone at send
// A from the first block, at any phase, the return's first 10 ms stay silent
// at every QUALITY.
TEST(SendA, SpectralStartsSilentUnderAPlayingTone) {
  for (int quality = 0; quality < 4; ++quality)
    for (double phase : {0.0, 0.25, 0.6}) {
      SCOPED_TRACE(::testing::Message() << "quality " << quality << " phase " << phase);
      Rig rig;
      rig.fx.granular[9] = 1.0f;  // SPECTRAL
      rig.fx.granular[11] = quality / 3.0f;
      rig.fx.returns[0] = 1.0f;
      rig.fx.returns[1] = rig.fx.returns[2] = 0.0f;
      int n = 0;
      const auto [l, r] = rig.Run(3 * kBlock, [&](int) {
        for (int i = 0; i < kBlock; ++i, ++n)
          rig.sends[0][i] = rig.sends[1][i] =
              0.5f * static_cast<float>(std::sin(2.0 * M_PI * (440.0 * n / kSecond + phase)));
      });
      EXPECT_LT(testing::PeakDb(l, 0, kSecond / 100), -60.0);
      EXPECT_LT(testing::PeakDb(r, 0, kSecond / 100), -60.0);
    }
}

// QUALITY between 16B STEREO and 8B MONO re-carves the processor: a frozen
// recording is lost and the return falls silent; MODE among the recorded
// players keeps it.
TEST(SendA, QualityChangeClearsTheRecordingAndModeChangeKeepsIt) {
  Rig rig;
  rig.fx.granular[9] = 2.0f / 3.0f;  // LOOP DELAY
  rig.fx.granular[3] = 0.9f;
  rig.fx.returns[1] = rig.fx.returns[2] = 0.0f;
  rig.Run(kSecond, [&](int) {
    rig.NoiseInto(0, 0.5f);
    rig.NoiseInto(1, 0.5f);
  });
  rig.fx.granular[10] = 1.0f;  // FREEZE
  rig.fx.granular[9] = 0.0f;   // GRANULAR
  const auto [l, r] = rig.Silence(kSecond / 2);
  EXPECT_GT(testing::RmsDb(l, kSecond / 4), -40.0);
  rig.fx.granular[11] = 1.0f;  // 8B MONO
  rig.Silence(kSecond / 4);
  const auto [l2, r2] = rig.Silence(kSecond / 2);
  EXPECT_LT(testing::RmsDb(l2), -100.0);
}

// A mode change re-carves the processor or clears its shifter and filters;
// the return fades out before and in after. With a -12 dBFS tone at the
// send, switched back and forth at many phases, the return's largest step
// within 20 ms of a switch stays within 1.5 times the larger of the tone's
// own and the return's steady steps on either side.
TEST(SendA, ModeChangesFadeTheReturnInsteadOfCuttingIt) {
  constexpr int kGranular = 0, kStretch = 1, kLoopDelay = 2, kSpectral = 3;
  const std::pair<int, int> pairs[] = {{kSpectral, kGranular}, {kLoopDelay, kStretch}};
  const float level = std::pow(10.0f, -12.0f / 20.0f);
  for (const auto& [a, b] : pairs) {
    SCOPED_TRACE(::testing::Message() << "modes " << a << " and " << b);
    Rig rig;
    rig.fx.granular[9] = a / 3.0f;
    rig.fx.returns[0] = 1.0f;
    rig.fx.returns[1] = rig.fx.returns[2] = 0.0f;
    int n = 0;
    std::vector<float> tone;
    const auto play = [&](int samples) {
      return rig.Run(samples, [&](int) {
        for (int i = 0; i < kBlock; ++i, ++n) {
          const float x = level * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * n / kSecond));
          rig.sends[0][i] = rig.sends[1][i] = x;
          tone.push_back(x);
        }
      }).first;
    };
    // Each mode is heard for well over a second: after a re-carve the
    // grains take a while to find something recorded.
    std::vector<float> out = play(2 * kSecond);
    std::vector<size_t> switches = {0};
    for (int k = 0; k < 12; ++k) {
      switches.push_back(out.size());
      rig.fx.granular[9] = (k % 2 == 0 ? b : a) / 3.0f;
      // A second and a half and some blocks more each time: every switch
      // meets the tone at another phase.
      const std::vector<float> more = play(3 * kSecond / 2 + (k * 7 % 11) * kBlock);
      out.insert(out.end(), more.begin(), more.end());
    }
    switches.push_back(out.size());
    const float input = LargestStep(tone);
    constexpr size_t k20Ms = kSecond / 50, kSettle = kSecond / 10;
    for (size_t k = 1; k + 1 < switches.size(); ++k) {
      const size_t at = switches[k];
      const float before = LargestStep(out, switches[k - 1] + kSettle, at);
      const float after = LargestStep(out, at + kSettle, switches[k + 1]);
      const float around = LargestStep(out, at, at + k20Ms);
      EXPECT_LE(around, 1.5f * std::max({input, before, after})) << "switch " << k;
    }
  }
  // Every mode and quality in turn, fading and re-carving: nothing allocated.
  Rig rig;
  testing::AllocationCounter allocations;
  allocations.Start();
  for (int b = 0; b < 16 * 10; ++b) {
    rig.fx.granular[9] = b / 10 % 4 / 3.0f;
    rig.fx.granular[11] = b / 40 / 3.0f;
    rig.NoiseInto(0, 0.25f);
    rig.Block();
  }
  EXPECT_EQ(allocations.Stop(), 0);
}

TEST(FxRack, FrozenFollowsTheFreezeSetting) {
  Rig rig;
  rig.Silence(kBlock);
  EXPECT_FALSE(rig.rack->Frozen());
  rig.fx.granular[10] = 1.0f;
  rig.Silence(kBlock);
  EXPECT_TRUE(rig.rack->Frozen());
  rig.fx.granular[10] = 0.0f;
  rig.Silence(kBlock);
  EXPECT_FALSE(rig.rack->Frozen());
}

// Each send alone, at a long tail: it falls asleep once its input and its
// tail have died, and plays the next sound as the rack that never slept
// plays it: exactly, or where grains draw other random numbers or a
// reverb's modulation resumes at another phase, at the same level.
TEST(FxRack, SendsSleepAfterTheirTailsAndWakeWithTheirInput) {
  struct Case {
    const char* name;
    int send;
    void (*set)(FxSettings& fx);
    int wait_seconds;
    bool exact;
  };
  const Case cases[] = {
      {"texture", 0, [](FxSettings& fx) { fx.granular[3] = 0.9f; /* DENSITY */ }, 20, false},
      {"echo", 1, [](FxSettings& fx) { fx.echo[1] = 0.95f; /* FEEDBACK */ }, 90, true},
      {"reverb", 2, [](FxSettings& fx) { fx.reverb[0] = 1.0f; /* TIME */ }, 40, false},
  };
  for (const Case& c : cases) {
    std::vector<float> heard[2];
    bool asleep[2] = {};
    auto play = [&](int k) {
      Rig rig;
      rig.rack->allow_sleep = k == 0;
      c.set(rig.fx);
      for (int r = 0; r < kReturnCount; ++r) rig.fx.returns[r] = r == c.send ? 1.0f : 0.0f;
      auto burst = [&](int at) {
        if (at < kSecond / 4) {
          rig.NoiseInto(2 * c.send, 0.3f);
          rig.NoiseInto(2 * c.send + 1, 0.3f);
        }
      };
      rig.Run(kSecond / 4, burst);
      rig.Silence(c.wait_seconds * kSecond);
      asleep[k] = rig.rack->Asleep(c.send);
      heard[k] = rig.Run(4 * kSecond, burst).first;
    };
    // Each rack in a thread of its own, both from the same random numbers.
    std::thread one([&] { play(0); });
    std::thread other([&] { play(1); });
    one.join();
    other.join();
    EXPECT_TRUE(asleep[0]) << c.name;
    EXPECT_FALSE(asleep[1]) << c.name;
    ASSERT_GT(testing::PeakDb(heard[1]), -40.0) << c.name;
    // The sound starts with the same sample.
    size_t onset[2] = {heard[0].size(), heard[1].size()};
    for (int k = 0; k < 2; ++k)
      for (size_t i = heard[k].size(); i-- > 0;)
        if (std::fabs(heard[k][i]) > 1e-5f) onset[k] = i;
    EXPECT_EQ(onset[0], onset[1]) << c.name;
    if (c.exact) {
      double diff = 0.0;
      for (size_t i = 0; i < heard[0].size(); ++i)
        diff = std::max(diff, static_cast<double>(std::fabs(heard[0][i] - heard[1][i])));
      EXPECT_LE(testing::Db(diff) - testing::PeakDb(heard[1]), -100.0) << c.name;
    } else {
      EXPECT_NEAR(testing::RmsDb(heard[0]), testing::RmsDb(heard[1]), 1.5) << c.name;
    }
  }
}

// Each send alone after a burst, in racks that may sleep and never do: a
// send falls asleep only once what it would have returned awake stays below
// -90 dBFS (the 16-bit output's last bit), and soon after.
TEST(FxRack, SendsSleepOnlyOnceTheirTailsAreInaudible) {
  struct Case {
    const char* name;
    int send;
    void (*set)(FxSettings& fx);
    double late_seconds;  // the longest it may stay awake after that
  };
  const Case cases[] = {
      {"granular", 0, [](FxSettings& fx) { fx.granular[3] = 0.9f; /* DENSITY */ }, 4.0},
      // The longest recording: it could play the burst again 7.4 s on.
      {"8-bit mono loop delay", 0,
       [](FxSettings& fx) {
         fx.granular[9] = 2.0f / 3.0f;  // MODE
         fx.granular[11] = 1.0f;        // QUALITY
       },
       10.0},
      // The output feeds back into the recording: repeats a second or more
      // of silence apart.
      {"8-bit mono loop delay, long and fed back", 0,
       [](FxSettings& fx) {
         fx.granular[9] = 2.0f / 3.0f;  // MODE
         fx.granular[11] = 1.0f;        // QUALITY
         fx.granular[1] = 1.0f;         // SIZE
         fx.granular[7] = 0.3f;         // FEEDBACK
       },
       10.0},
      {"spectral", 0, [](FxSettings& fx) { fx.granular[9] = 1.0f; /* MODE */ }, 4.0},
      // A long tail takes its time from -90 to the floor (-100 dBFS).
      {"echo", 1, [](FxSettings& fx) { fx.echo[1] = 0.95f; /* FEEDBACK */ }, 12.0},
      {"reverb", 2, [](FxSettings& fx) { fx.reverb[0] = 1.0f; /* TIME */ }, 4.0},
  };
  const float floor = std::pow(10.0f, -90.0f / 20.0f);
  for (const Case& c : cases) {
    std::vector<float> heard;  // the rack that never sleeps
    size_t asleep_from = 0;    // the first block the other one slept
    auto play = [&](bool allow_sleep) {
      Rig rig;
      rig.rack->allow_sleep = allow_sleep;
      c.set(rig.fx);
      for (int r = 0; r < kReturnCount; ++r) rig.fx.returns[r] = r == c.send ? 1.0f : 0.0f;
      for (int at = 0, block = 0; at < 40 * kSecond; at += kBlock, ++block) {
        const auto [l, r] = rig.Run(kBlock, [&](int) {
          if (at >= kSecond / 4) return;
          rig.NoiseInto(2 * c.send, 0.3f);
          rig.NoiseInto(2 * c.send + 1, 0.3f);
        });
        if (!allow_sleep) {
          for (int i = 0; i < kBlock; ++i) heard.push_back(std::max(std::fabs(l[i]), std::fabs(r[i])));
        } else if (asleep_from == 0 && rig.rack->Asleep(c.send)) {
          asleep_from = static_cast<size_t>(block);
        }
      }
    };
    // Each rack in a thread of its own, both from the same random numbers.
    std::thread one([&] { play(true); });
    std::thread other([&] { play(false); });
    one.join();
    other.join();
    ASSERT_GT(asleep_from, 0u) << c.name;
    size_t inaudible_from = 0;
    for (size_t i = 0; i < heard.size(); ++i)
      if (heard[i] >= floor) inaudible_from = i / kBlock + 1;
    EXPECT_GE(asleep_from, inaudible_from) << c.name;
    EXPECT_LT(static_cast<double>(asleep_from - inaudible_from) * kBlock / kSecond, c.late_seconds) << c.name;
  }
}

// A frozen recording keeps sounding without input: send A stays awake.
TEST(FxRack, FrozenTextureNeverSleeps) {
  Rig rig;
  rig.fx.granular[3] = 0.9f;  // DENSITY
  rig.fx.returns[0] = 1.0f;
  rig.Run(kSecond / 2, [&](int) {
    rig.NoiseInto(0, 0.3f);
    rig.NoiseInto(1, 0.3f);
  });
  rig.fx.granular[10] = 1.0f;  // FREEZE
  const auto [l, r] = rig.Silence(20 * kSecond);
  EXPECT_FALSE(rig.rack->Asleep(0));
  EXPECT_GT(testing::RmsDb(l, l.size() - kSecond), -60.0);
}

}  // namespace
}  // namespace talv
