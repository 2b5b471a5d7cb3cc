// The six-operator models: the three banks as written and packed, every
// patch heard and tuned, patch unpacking, the algorithm compiler, and the
// engine's behaviour around model switches and idle voices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tools/sixop_pack.h"
#include "vornel/fm_algorithms.h"
#include "vornel/sixop_banks.h"
#include "vornel/sixop_engine.h"
#include "vornel_rig.h"

namespace talv::testing {
namespace {

// One SixOpEngine over its own scratch block, driven block by block as the
// voice drives it.
class SixOp {
 public:
  explicit SixOp(const uint8_t* bank) : allocator_(block_, sizeof block_) {
    engine_.Init(&allocator_);
    engine_.LoadData(bank);
    engine_.Reset();
  }

  vornel::SixOpEngine& engine() { return engine_; }
  uint8_t* scratch() { return block_; }

  // `blocks` blocks of 24 samples; a note is struck at block `strike` (the
  // trigger high for three blocks, as the voice holds it).
  std::vector<float> Play(int patch, float note, int blocks, int strike, float timbre = 0.5f, float morph = 0.5f,
                          bool drone = false) {
    std::vector<float> out;
    const float harmonics = (static_cast<float>(patch) + 0.5f) / 32.64f;
    for (int b = 0; b < blocks; ++b) {
      int32_t trigger = 0;
      if (drone) {
        trigger = vornel::TriggerFlags::FreeRunning;
      } else if (b == strike) {
        trigger = vornel::TriggerFlags::RisingEdge | vornel::TriggerFlags::High;
      } else if (b > strike && b <= strike + 2) {
        trigger = vornel::TriggerFlags::High;
      }
      const vornel::EngineControls controls = {trigger, note, timbre, morph, harmonics, 0.8f};
      float o[vornel::kMaxBlockSize], a[vornel::kMaxBlockSize];
      bool enveloped = true;
      engine_.Render(controls, o, a, vornel::kMaxBlockSize, &enveloped);
      out.insert(out.end(), o, o + vornel::kMaxBlockSize);
    }
    return out;
  }

 private:
  alignas(vornel::kScratchAlignment) uint8_t block_[vornel::kScratchSize] = {};
  vornel::ScratchAllocator allocator_;
  vornel::SixOpEngine engine_;
};

// The engine renders each voice every other block: a note struck on an odd
// block reaches its (fresh) voice while the gate is still high.
constexpr int kStrike = 1;
constexpr size_t kOnset = kStrike * vornel::kMaxBlockSize;

std::string ReadSource(const std::string& path) {
  std::ifstream in(std::string(TALV_SOURCE_DIR) + "/" + path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string PatchName(int bank, int patch) {
  const uint8_t* name = vornel::kSixOpBanks[bank] + patch * vornel::kSixOpPackedSize + 118;
  return "bank " + std::to_string(bank) + " patch " + std::to_string(patch) + " '" +
         std::string(name, name + 10) + "'";
}

TEST(VornelSixOpBanks, CommittedBytesAreWhatThePackerMakes) {
  for (int bank = 0; bank < vornel::kSixOpBankCount; ++bank) {
    std::vector<uint8_t> packed;
    std::string error;
    ASSERT_TRUE(sixop_pack::PackBank(ReadSource(sixop_pack::kBankFiles[bank]), &packed, &error))
        << sixop_pack::kBankFiles[bank] << ": " << error;
    ASSERT_EQ(packed.size(), vornel::kSixOpBankSize);
    for (size_t i = 0; i < packed.size(); ++i) {
      ASSERT_EQ(packed[i], vornel::kSixOpBanks[bank][i])
          << "bank " << bank << " byte " << i << ": run tools/sixop_bank_packer";
    }
  }
}

TEST(VornelSixOpBanks, EveryPatchSoundsAndPitchedOnesAreInTune) {
  for (int bank = 0; bank < vornel::kSixOpBankCount; ++bank) {
    const sixop_pack::Result described = sixop_pack::Parse(ReadSource(sixop_pack::kBankFiles[bank]));
    ASSERT_EQ(described.pitched.size(), 32u);
    for (int patch = 0; patch < vornel::kSixOpPatchesPerBank; ++patch) {
      for (float note : {36.0f, 48.0f, 60.0f, 72.0f, 84.0f}) {
        SixOp six_op(vornel::kSixOpBanks[bank]);
        const std::vector<float> all = six_op.Play(patch, note, 1000, kStrike);
        const std::vector<float> x(all.begin() + kOnset, all.end());
        const std::string what = PatchName(bank, patch) + " note " + std::to_string(note);
        ASSERT_TRUE(AllFinite(x)) << what;
        EXPECT_GT(PeakDb(x, 0, Samples(0.1)), -30.0) << what;
        if (!described.pitched[patch]) continue;
        // Measured early, where a bright, shifting attack pulls the fundamental most.
        const std::vector<float> early(x.begin() + Samples(0.01), x.begin() + Samples(0.01) + 8192);
        const double expected = VornelHz(note);
        EXPECT_NEAR(Cents(PitchNear(early, kRate, expected), expected), 0.0, 3.0) << what;
      }
    }
  }
}

TEST(VornelSixOpBanks, MostPitchedPatchesKeepTheirToneAsTheyFade) {
  // The voice releases a note after three blocks, so a patch whose
  // modulators die with the release fades to a bare sine within moments.
  // Bells, flutes and sine tones may; at most a quarter of a bank's pitched
  // patches do.
  const size_t settled = Samples(0.1), end = Samples(0.4);
  for (int bank = 0; bank < vornel::kSixOpBankCount; ++bank) {
    const sixop_pack::Result described = sixop_pack::Parse(ReadSource(sixop_pack::kBankFiles[bank]));
    ASSERT_EQ(described.pitched.size(), 32u);
    int pitched = 0, pure = 0;
    std::string which;
    for (int patch = 0; patch < vornel::kSixOpPatchesPerBank; ++patch) {
      if (!described.pitched[patch]) continue;
      ++pitched;
      SixOp six_op(vornel::kSixOpBanks[bank]);
      const int blocks = static_cast<int>(end / vornel::kMaxBlockSize) + kStrike + 1;
      const std::vector<float> x = six_op.Play(patch, 60.0f, blocks, kStrike);
      const std::vector<float> fading(x.begin() + kOnset + settled, x.begin() + kOnset + end);
      if (SpectralCentroid(fading, kRate) < 1.1 * VornelHz(60.0)) {
        ++pure;
        which += PatchName(bank, patch) + "\n";
      }
    }
    EXPECT_LE(4 * pure, pitched) << "bank " << bank << ", fading to a near-pure tone:\n" << which;
  }
}

// Share of the power above the fundamental's band that lies more than 6 % of
// f0 away from every harmonic.
double OffSeriesShare(const std::vector<float>& x, double f0) {
  const std::vector<double> mag = Spectrum(x);
  const double bin_hz = kRate / (2.0 * static_cast<double>(mag.size())), band = 0.06 * f0;
  double harmonic = 0.0, off = 0.0;
  for (size_t i = static_cast<size_t>(20.0 / bin_hz); i < mag.size(); ++i) {
    const double f = static_cast<double>(i) * bin_hz, k = std::round(f / f0), p = mag[i] * mag[i];
    if (k == 1.0 && std::fabs(f - f0) < band) continue;
    (k >= 1.0 && std::fabs(f - k * f0) < band ? harmonic : off) += p;
  }
  return off / (harmonic + off);
}

TEST(VornelSixOpBanks, FamiliesKeepTheirCharacter) {
  // What tools/sixop_bank_audit holds each family to, with some margin:
  // sustained families hold their level under DRONE (carriers beating against
  // each other would dip), struck ones are brighter at the strike than while
  // they ring, bells ring off the harmonic series.
  const std::string held[] = {"pad", "organ", "brass", "lead"};
  const size_t window = Samples(0.1);
  const int drone_blocks = static_cast<int>(Samples(2.0) / vornel::kMaxBlockSize);
  const int struck_blocks = static_cast<int>(Samples(0.7) / vornel::kMaxBlockSize);
  for (int bank = 0; bank < vornel::kSixOpBankCount; ++bank) {
    const sixop_pack::Result described = sixop_pack::Parse(ReadSource(sixop_pack::kBankFiles[bank]));
    ASSERT_EQ(described.family.size(), 32u);
    for (int patch = 0; patch < vornel::kSixOpPatchesPerBank; ++patch) {
      const std::string& family = described.family[patch];
      const std::string what = PatchName(bank, patch) + " (" + family + ")";
      if (std::find(std::begin(held), std::end(held), family) != std::end(held)) {
        SixOp six_op(vornel::kSixOpBanks[bank]);
        const std::vector<float> x = six_op.Play(patch, 60.0f, drone_blocks, 0, 0.5f, 0.5f, true);
        double lo = 1e9, hi = -1e9;
        for (size_t from = Samples(0.5); from + window <= x.size(); from += window) {
          lo = std::min(lo, RmsDb(x, from, from + window));
          hi = std::max(hi, RmsDb(x, from, from + window));
        }
        EXPECT_LT(hi - lo, 4.0) << what;
      }
      if (family == "struck" || family == "bell") {
        SixOp six_op(vornel::kSixOpBanks[bank]);
        const std::vector<float> x = six_op.Play(patch, 60.0f, struck_blocks, kStrike);
        auto part = [&](double from, double to) {
          return std::vector<float>(x.begin() + kOnset + Samples(from), x.begin() + kOnset + Samples(to));
        };
        if (family == "struck") {
          EXPECT_GT(SpectralCentroid(part(0.0, 0.05), kRate), 1.15 * SpectralCentroid(part(0.3, 0.6), kRate))
              << what;
        } else {
          EXPECT_GT(OffSeriesShare(part(0.0, 0.4), VornelHz(60.0)), 0.15) << what;
        }
      }
    }
  }
}

TEST(VornelSixOpBanks, EveryModelSoundsThroughTheVoice) {
  for (int model = 2; model <= 4; ++model) {
    VornelRig rig(model);
    // Two notes: each voice sets its patch up on its first render.
    rig.NoteOn();
    rig.Main(9600, 60.0f);
    rig.NoteOn();
    EXPECT_GT(PeakDb(rig.Main(9600, 60.0f)), -30.0) << "model " << model;
  }
}

TEST(VornelSixOpPatch, BytesOutOfRangeUnpackIntoRange) {
  uint8_t packed[vornel::kSixOpPackedSize];
  std::fill(packed, packed + sizeof packed, 0xFF);
  vornel::SixOpPatch p;
  vornel::UnpackSixOpPatch(packed, &p);
  for (const vornel::SixOpOperator& op : p.op) {
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(op.rate[i], 99);
      EXPECT_EQ(op.level[i], 99);
    }
    EXPECT_EQ(op.level_out, 99);
    EXPECT_EQ(op.detune, 14);
    EXPECT_EQ(op.coarse, 31);
    EXPECT_EQ(op.fine, 99);
    EXPECT_LE(op.rate_scaling, 7);
    EXPECT_LE(op.velocity_sensitivity, 7);
  }
  EXPECT_EQ(p.lfo_delay, 99);
  EXPECT_EQ(p.lfo_waveform, 5);
  EXPECT_EQ(p.pitch_mod_sensitivity, 7);
  EXPECT_EQ(p.transpose, 48);
  EXPECT_EQ(p.algorithm, 31);
  EXPECT_EQ(p.feedback, 7);
  EXPECT_EQ(p.name[0], 0x7F);

  // A whole bank of such bytes plays without a fault or a non-finite sample.
  std::vector<uint8_t> bank(vornel::kSixOpBankSize, 0xFF);
  SixOp six_op(bank.data());
  for (float note : {0.0f, 60.0f, 120.0f}) {
    EXPECT_TRUE(AllFinite(six_op.Play(31, note, 200, kStrike))) << note;
    EXPECT_TRUE(AllFinite(six_op.Play(31, note, 200, kStrike, 1.0f, 0.0f, true))) << note;
  }
}

TEST(VornelSixOpAlgorithms, CompiledRunsCoverEveryOperator) {
  static vornel::CompiledFmAlgorithms compiled;
  vornel::CompileFmAlgorithms(compiled);
  for (int a = 0; a < vornel::kFmAlgorithmCount; ++a) {
    int i = 0;
    while (i < vornel::kFmOperatorCount) {
      ASSERT_NE(compiled[a][i].kernel, nullptr) << "algorithm " << a + 1 << " operator slot " << i;
      i += compiled[a][i].count;
    }
    EXPECT_EQ(i, vornel::kFmOperatorCount) << "algorithm " << a + 1;
  }
  // Algorithm 4: operators 6-5-4 as one feedback chain, then three singles.
  EXPECT_EQ(compiled[3][0].count, 3);
  EXPECT_EQ(compiled[3][1].kernel, nullptr);
  EXPECT_EQ(compiled[3][2].kernel, nullptr);
  for (int i = 3; i < 6; ++i) EXPECT_EQ(compiled[3][i].count, 1);
  // Algorithm 32: six carriers into the output bus.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(compiled[31][i].count, 1);
    EXPECT_EQ(compiled[31][i].output_bus, 0);
  }
}

TEST(VornelSixOp, EnteringTheModelReplaysNothingOtherModelsLeft) {
  SixOp six_op(vornel::kSixOpBanks[0]);
  six_op.Play(0, 60.0f, 50, kStrike);
  // Another model runs and fills the shared block with its own data.
  std::fill(six_op.scratch(), six_op.scratch() + vornel::kScratchSize, 0xFF);  // NaN floats
  six_op.engine().LoadData(vornel::kSixOpBanks[1]);
  six_op.engine().Reset();
  const std::vector<float> x = six_op.Play(0, 60.0f, 20, 1000);
  EXPECT_TRUE(AllFinite(x));
  EXPECT_LT(PeakDb(x), -100.0);
}

TEST(VornelSixOp, AKeyOnDuringPatchSetUpStillSounds) {
  // Struck on an even block, the fresh voice spends the gate's render setting
  // its patch up (it plays nothing then): the key-on waits for the next
  // render instead of being lost, on the first note of a patch as on every
  // patch change.
  for (int bank = 0; bank < vornel::kSixOpBankCount; ++bank) {
    for (int patch : {0, 9, 16, 31}) {
      for (int strike : {2, 3}) {
        SixOp six_op(vornel::kSixOpBanks[bank]);
        const std::vector<float> x = six_op.Play(patch, 60.0f, 400, strike);
        EXPECT_GT(PeakDb(x, 0, Samples(0.1)), -30.0) << PatchName(bank, patch) << " block " << strike;
        EXPECT_TRUE(AllFinite(x));
      }
    }
  }
}

TEST(VornelSixOp, FiniteAtEveryParameterCorner) {
  for (int bank = 0; bank < vornel::kSixOpBankCount; ++bank) {
    for (float v : {0.0f, 0.5f, 1.0f}) {
      const int patch = static_cast<int>(v * 31.0f);
      for (float note : {0.0f, 60.0f, 120.0f}) {
        for (bool drone : {false, true}) {
          SixOp six_op(vornel::kSixOpBanks[bank]);
          const std::vector<float> x = six_op.Play(patch, note, 400, kStrike, v, v, drone);
          EXPECT_TRUE(AllFinite(x)) << bank << " " << v << " " << note << " " << drone;
          EXPECT_LE(PeakDb(x), 0.0);
        }
      }
    }
  }
}

}  // namespace
}  // namespace talv::testing
