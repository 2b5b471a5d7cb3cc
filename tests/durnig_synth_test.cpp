#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "durnig/modal_synthesizer.h"
#include "support/signal.h"

namespace {

using durnig::ModalSynthesizer;
using talv::testing::AllFinite;
using talv::testing::RmsDb;

constexpr size_t kBlock = ModalSynthesizer::kMaxBlock;
constexpr float kRate = ModalSynthesizer::kSampleRate;

// The synthesizer with its reverb memory, seeded as the adapter seeds it.
struct Rig {
  std::unique_ptr<int16_t[]> memory = std::make_unique<int16_t[]>(ModalSynthesizer::kReverbMemorySize);
  std::unique_ptr<ModalSynthesizer> synth = std::make_unique<ModalSynthesizer>();
  durnig::PlayState state;
  std::vector<float> out_1, out_2;

  Rig() {
    synth->Init(memory.get());
    const uint32_t words[] = {0x01234567u, 0x89ABCDEFu, 0x2468ACE0u};
    synth->Seed(words, 3);
    state.note = 57.0f;
    state.strength = 0.8f;
  }
  // Blocks with the strike input at `strike` in the first of them.
  void Run(size_t blocks, bool gate, float strike = 0.0f) {
    state.gate = gate ? 1 : 0;
    float in[kBlock] = {};
    float silent[kBlock] = {};
    float a[kBlock], b[kBlock];
    for (size_t n = 0; n < blocks; ++n) {
      for (float& x : in) x = n == 0 ? strike : 0.0f;
      synth->Process(state, silent, in, a, b, kBlock);
      out_1.insert(out_1.end(), a, a + kBlock);
      out_2.insert(out_2.end(), b, b + kBlock);
    }
  }
  size_t Blocks(double seconds) const { return static_cast<size_t>(seconds * kRate) / kBlock; }
};

TEST(DurnigSynth, SeedSetsVariationModulationAndReverbColour) {
  Rig rig;
  const durnig::ObjectPatch& p = rig.synth->patch;
  EXPECT_FLOAT_EQ(p.modulation_rate, 1.5625e-5f);
  EXPECT_FLOAT_EQ(p.modulation_offset, 0.05f);
  EXPECT_FLOAT_EQ(p.reverb_diffusion, 0.6625f);
  EXPECT_FLOAT_EQ(p.reverb_low_pass, 0.825f);
  EXPECT_FLOAT_EQ(p.exciter_variation, 0.875f);
}

TEST(DurnigSynth, WithoutSpaceTheSecondOutputIsTheDryStrikeOnly) {
  Rig rig;
  rig.synth->patch.space = 0.0f;
  rig.synth->patch.damping = 0.8f;
  rig.Run(rig.Blocks(0.05), true);
  rig.Run(rig.Blocks(0.5), false);
  const size_t after = static_cast<size_t>(0.2 * kRate);
  EXPECT_GT(RmsDb(rig.out_1, after), -50.0);   // the object still rings
  EXPECT_LT(RmsDb(rig.out_2, after), -100.0);  // the strike has long passed
  EXPECT_GT(RmsDb(rig.out_2, 0, 256), -40.0);
}

// A block that blows up the object (huge or NaN input) is silenced, the next
// one resets the voice, and then it plays as before; the reverb never takes
// the blow-up into its tank.
TEST(DurnigSynth, BlowUpGuardResetsTheVoiceOnHugeAndNanInput) {
  for (float blow_up : {1e30f, std::numeric_limits<float>::quiet_NaN()}) {
    for (int model : {ModalSynthesizer::kModal, ModalSynthesizer::kString}) {
      Rig rig;
      rig.synth->model = model;
      rig.synth->patch.space = 1.5f;
      rig.Run(1, true, blow_up);
      rig.Run(rig.Blocks(0.3), true);
      ASSERT_TRUE(AllFinite(rig.out_1) && AllFinite(rig.out_2)) << blow_up << " " << model;
      rig.out_1.clear();
      rig.Run(rig.Blocks(0.02), false);
      rig.Run(rig.Blocks(0.3), true);
      ASSERT_TRUE(AllFinite(rig.out_1)) << blow_up << " " << model;
      EXPECT_GT(RmsDb(rig.out_1), -40.0) << blow_up << " " << model;
      EXPECT_LT(RmsDb(rig.out_1), 10.0) << blow_up << " " << model;
    }
  }
}

TEST(DurnigSynth, OminousFallsSilentWithBothLevelsAtZero) {
  Rig rig;
  rig.synth->ominous = true;
  rig.synth->patch.space = 0.0f;
  rig.synth->patch.blow_level = 0.0f;
  rig.synth->patch.strike_level = 0.0f;
  rig.Run(rig.Blocks(1.0), true);
  EXPECT_LT(RmsDb(rig.out_1, static_cast<size_t>(0.5 * kRate)), -80.0);
  rig.synth->patch.strike_level = 0.8f;
  rig.Run(rig.Blocks(1.0), true);
  EXPECT_GT(RmsDb(rig.out_1, static_cast<size_t>(1.5 * kRate)), -40.0);
}

}  // namespace
