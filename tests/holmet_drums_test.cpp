/*
 * Drives four drum voices with per-sample gate flags and checks how setters map words, that a hit
 * needs a rising flag, and that dense retriggers stay in range. A kit initialises the voices, sets
 * them from one unsigned and one signed word, and renders them in blocks of 24 samples.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "dsp/gate_flags.h"
#include "dsp/random.h"
#include "holmet/drum_voices.h"

namespace holmet {
namespace {

struct Kit {
  KickDrum kick{};
  SnareDrum snare{};
  MetalHat hat{};
  FmDrum fm{};

  Kit() {
    kick.Init();
    snare.Init();
    hat.Init();
    fm.Init();
    // At 0x8000 the FM drum's noise is 0, which the count of random draws below relies on.
    Set(0x8000, 0);
  }
  // `s` reaches only the kick and snare frequencies; the FM drum takes its frequency from `u`, and
  // the hat has nothing to set.
  void Set(uint16_t u, int16_t s) {
    kick.SetFrequency(s);
    kick.SetPunch(u);
    kick.SetTone(u);
    kick.SetDecay(u);
    snare.SetFrequency(s);
    snare.SetTone(u);
    snare.SetSnappy(u);
    snare.SetDecay(u);
    fm.SetFrequency(u);
    fm.SetFmAmount(u);
    fm.SetDecay(u);
    fm.SetNoise(u);
  }
  // Renders the flags through all four voices; out[v] gets voice v's samples.
  void Run(const std::vector<uint8_t>& flags, std::vector<int16_t> out[4]) {
    // The flag count must be a multiple of 24, or the last block reads past the end. Output is
    // appended, so callers pass empty vectors.
    for (size_t at = 0; at < flags.size(); at += 24) {
      int16_t block[4][24];
      kick.Process(&flags[at], block[0], 24);
      snare.Process(&flags[at], block[1], 24);
      hat.Process(&flags[at], block[2], 24);
      fm.Process(&flags[at], block[3], 24);
      for (int v = 0; v < 4; ++v) out[v].insert(out[v].end(), block[v], block[v] + 24);
    }
  }
};

TEST(HolmetDrums, SettersMapTheirWordsAtTheEdges) {
  SnareDrum snare{};
  snare.SetSnappy(0xDFFF);
  EXPECT_EQ(snare.snappy_word, 29183);
  snare.SetSnappy(0xE000);
  EXPECT_EQ(snare.snappy_word, 29184);

  FmDrum fm{};
  const struct {
    uint16_t u, sweep;
  } sweeps[] = {{0x4000, 1024}, {0x4001, 1024}, {0x8000, 0}, {0xFFFF, 0}};
  for (const auto& c : sweeps) {
    fm.SetFrequency(c.u);
    EXPECT_EQ(fm.sweep_word, c.sweep) << c.u;
  }
  // The middle word gives neither noise nor overdrive; the low end gives overdrive alone, the high
  // end noise alone.
  const struct {
    uint16_t u, noise, overdrive;
  } noises[] = {{0x8000, 0, 0}, {0, 0, 65532}, {65535, 40955, 0}};
  for (const auto& c : noises) {
    fm.SetNoise(c.u);
    EXPECT_EQ(fm.noise, c.noise) << c.u;
    EXPECT_EQ(fm.overdrive, c.overdrive) << c.u;
  }
}

TEST(HolmetDrums, OnlyARisingFlagStartsAHit) {
  Kit kit;
  std::vector<uint8_t> flags(4800, dsp::kGateHigh);
  // High and falling flags mix, but none carries the rising bit, so all voices must stay silent.
  for (size_t i = 0; i < flags.size(); i += 3) flags[i] = dsp::kGateFalling;
  std::vector<int16_t> out[4];
  const uint32_t before = dsp::Random::NextWord();
  kit.Run(flags, out);
  for (int v = 0; v < 4; ++v) {
    for (int16_t x : out[v]) ASSERT_EQ(x, 0) << "voice " << v;
  }
  // The snare draws a word per sample; the FM drum draws none without noise.
  const uint32_t after = dsp::Random::NextWord();
  uint32_t expected = before;
  // 4800 snare draws plus the one that fetched `after` make 4801 steps, hence `<=`.
  for (size_t i = 0; i <= flags.size(); ++i) expected = dsp::LcgStep(expected);
  EXPECT_EQ(after, expected);
}

// Hits every other sample stack every pulse far above one hit; the products
// behind the outputs must hold (the sanitizer build checks for overflow)
// and kick, snare and hat stay within -32767..32767.
TEST(HolmetDrums, RapidRetriggersStayInRangeAtEveryWordCorner) {
  const uint16_t words[] = {0, 0x4000, 0x8000, 0xE000, 0xFFFF};
  const int16_t signed_words[] = {-32768, 0, 32767};
  for (uint16_t u : words) {
    for (int16_t s : signed_words) {
      Kit kit;
      kit.Set(u, s);
      std::vector<uint8_t> flags(48000);
      for (size_t i = 0; i < flags.size(); ++i) {
        // Even samples rise and odd ones fall, giving 12000 hits, then 24000 low samples let the
        // stacked pulses decay.
        flags[i] = i < 24000 ? (i % 2 ? dsp::kGateFalling : dsp::kGateRising | dsp::kGateHigh) : 0;
      }
      std::vector<int16_t> out[4];
      kit.Run(flags, out);
      // The FM drum, voice 3, is rendered too but left out of this range check.
      for (int v = 0; v < 3; ++v) {
        for (int16_t x : out[v]) ASSERT_NE(x, -32768) << "voice " << v << " u " << u << " s " << s;
      }
      // Silence would pass the range check, so the snare must also exceed 16000 somewhere.
      long loud = 0;
      for (int16_t x : out[1]) loud += x > 16000 || x < -16000;
      EXPECT_GT(loud, 0) << "the stacked snare is loud, u " << u;
    }
  }
}

}  // namespace
}  // namespace holmet
