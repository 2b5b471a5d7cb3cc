#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "support/signal.h"
#include "tesmar/macro_oscillator.h"
#include "tesmar/pitch.h"
#include "tesmar/tables.h"

namespace tesmar {
namespace {

using namespace talv::testing;

constexpr double kRate = MacroOscillator::kSampleRate;

double IncrementHz(uint32_t increment) { return increment * kRate / 4294967296.0; }

TEST(TesmarPitchTables, IncrementFollowsThePitch) {
  EXPECT_EQ(IncrementFromPitch(7680), 11704929u);
  EXPECT_EQ(IncrementFromPitch(kPitchTableBase), kIncrementTable[0] >> 1);
  EXPECT_EQ(IncrementFromPitch(16383), (kIncrementTable[95] + ((kIncrementTable[96] - kIncrementTable[95]) * 15 >> 4)) >> 1);
  EXPECT_EQ(IncrementFromPitch(30000), IncrementFromPitch(16383)) << "held at the top";
  for (int pitch = -4096; pitch <= 16383; pitch += 61)
    EXPECT_NEAR(Cents(IncrementHz(IncrementFromPitch(pitch)), NoteHz(pitch / 128.0)), 0.0, 0.5) << pitch;
  // Far below the keyboard the increment only shrinks towards zero.
  EXPECT_LE(IncrementFromPitch(-32768), IncrementFromPitch(-20000));
}

TEST(TesmarPitchTables, PeriodFollowsThePitchAndSaturatesBelowTheTable) {
  EXPECT_EQ(PeriodFromPitch(16384), kPeriodTable[0] >> 12);
  EXPECT_EQ(PeriodFromPitch(20000), kPeriodTable[0] >> 12);
  EXPECT_EQ(PeriodFromPitch(16383), (kPeriodTable[95] + ((int64_t{kPeriodTable[96]} - kPeriodTable[95]) * 15 >> 4)) >> 11);
  for (int pitch = -2048; pitch < 16384; pitch += 53) {
    const double samples = PeriodFromPitch(pitch) / 65536.0;
    EXPECT_NEAR(Cents(kRate / samples, NoteHz(pitch / 128.0)), 0.0, 0.5) << pitch;
  }
  // Below that the period would pass 65536 samples: it holds the longest
  // period instead of shifting by a negative amount.
  uint32_t previous = PeriodFromPitch(-2048);
  for (int pitch = -2049; pitch >= -32768; pitch -= 97) {
    const uint32_t period = PeriodFromPitch(pitch);
    EXPECT_GE(period, previous) << pitch;
    previous = period;
  }
  EXPECT_EQ(PeriodFromPitch(-8192), UINT32_MAX);
  EXPECT_EQ(PeriodFromPitch(-32768), UINT32_MAX);
}

// The oscillator alone at 96 kHz.
class Oscillator {
 public:
  explicit Oscillator(int shape, int16_t timbre = 16384, int16_t color = 16384) : osc_(new MacroOscillator) {
    osc_->Init();
    osc_->SetShape(shape);
    osc_->SetParameters(timbre, color);
  }
  std::vector<float> Render(double seconds, int16_t pitch) {
    static constexpr uint8_t kNoSync[kMaxBlock] = {};
    std::vector<float> out;
    int16_t block[kMaxBlock];
    for (int done = 0; done < seconds * kRate; done += kMaxBlock) {
      osc_->SetPitch(pitch);
      osc_->Render(kNoSync, block, kMaxBlock);
      for (int16_t v : block) out.push_back(v / 32768.0f);
    }
    return out;
  }
  MacroOscillator& operator*() { return *osc_; }

 private:
  std::unique_ptr<MacroOscillator> osc_;
};

TEST(TesmarClassic, WidthsAreHeldInsideTheirRanges) {
  // SQR PULSE's square keeps at most 32000 of width and SAW/SQR's variable
  // saw at least 1024: past those the output no longer changes.
  struct Case {
    int shape;
    int16_t a, b;
  } cases[] = {{kShapeSubSquare, 32000, 32767}, {kShapeSubSaw, 1024, 0}};
  for (const Case& c : cases) {
    Oscillator a(c.shape, c.a, 32767), b(c.shape, c.b, 32767);
    EXPECT_EQ(a.Render(0.05, 7680), b.Render(0.05, 7680)) << c.shape;
  }
}

TEST(TesmarClassic, SyncedSlaveFollowsTheMaster) {
  // SYNC SAW with only the slave audible, tuned a fifth and more above the
  // master: hard sync makes the master's period the output's.
  for (int shape : {kShapeSyncSquare, kShapeSyncSaw}) {
    Oscillator o(shape, 12000, 32767);
    const std::vector<float> x = o.Render(0.5, 7680);
    EXPECT_NEAR(Cents(PitchNear(x, kRate, 261.63), 261.63), 0.0, 2.0) << shape;
  }
}

TEST(TesmarDigital, CombAloneIsSilentAndItsDelayStaysInTheLine) {
  // SAW COMB's comb stage on an all-zero input, at every corner, even with
  // the filtered pitch far below the keyboard (longest delay).
  for (int16_t timbre : {0, 16384, 32767}) {
    for (int16_t color : {0, 32767}) {
      ShapeOscillator comb;
      comb.Init();
      comb.SetShape(kShapeSawComb - kShapeRing);
      comb.SetParameters(timbre, color);
      comb.SetPitch(0);
      static constexpr uint8_t kNoSync[kMaxBlock] = {};
      for (int block = 0; block < 400; ++block) {
        int16_t x[kMaxBlock] = {};
        comb.Render(kNoSync, x, kMaxBlock);
        for (int16_t v : x) ASSERT_EQ(v, 0);
      }
    }
  }
}

TEST(TesmarDigital, LoudShapesSumWithoutWrapping) {
  // STRUCK BELL held at full level (TIMBRE at the top) and GRANULAR with long,
  // overlapping grains sum more than 32 bits hold before scaling; the output
  // must neither wrap nor jump.
  struct Case {
    int shape;
    int16_t timbre;
  } cases[] = {{kShapeStruckBell, 32767}, {kShapeGranular, 32767}};
  for (const Case& c : cases) {
    Oscillator o(c.shape, c.timbre, 0);
    const std::vector<float> x = o.Render(2.0, 7680);
    ASSERT_TRUE(AllFinite(x));
    float largest_step = 0.0f;
    for (size_t i = 1; i < x.size(); ++i) largest_step = std::max(largest_step, std::fabs(x[i] - x[i - 1]));
    EXPECT_LT(largest_step, 0.5f) << c.shape;
    EXPECT_GT(RmsDb(x), -40.0) << c.shape;
  }
}

TEST(TesmarDigital, WaveLineReachesItsLastWave) {
  // At TIMBRE's top the line sits on its last wave, which has no neighbour.
  Oscillator o(kShapeWaveLine, 32767, 20000);
  const std::vector<float> x = o.Render(0.2, 7680);
  EXPECT_GT(RmsDb(x), -30.0);
  EXPECT_NEAR(Cents(PitchNear(x, kRate, 261.63), 261.63), 0.0, 3.0);
}

TEST(TesmarDigital, ClockedNoiseRepeatsItsCycleUntilTheNextStrike) {
  Oscillator o(kShapeClockedNoise, 24000, 32767);
  const std::vector<float> x = o.Render(1.0, 9000);
  // The shortest lag at which the sequence repeats itself.
  auto repeats_after = [](const std::vector<float>& s, size_t from) {
    for (size_t lag = 64; lag < s.size() / 4; ++lag) {
      bool same = true;
      for (size_t i = from; i < from + 2048 && same; ++i) same = s[i] == s[i + lag];
      if (same) return lag;
    }
    return size_t{0};
  };
  const size_t period = repeats_after(x, 10000);  // past the first cycle
  ASSERT_GT(period, 0u);
  (*o).Strike();
  const std::vector<float> y = o.Render(0.5, 9000);
  bool differs = false;
  for (size_t i = 0; i < 4096 && !differs; ++i) differs = y[i + 10000] != x[i + 10000];
  EXPECT_TRUE(differs) << "a strike draws a new sequence";
  EXPECT_EQ(repeats_after(y, 10000), period) << "of the same cycle length";
}

}  // namespace
}  // namespace tesmar
