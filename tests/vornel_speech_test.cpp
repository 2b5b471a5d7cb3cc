// SPEECH: the formant and LPC ranges of HARMONICS, the word banks as
// decoded, words picked by MORPH, and banks that must not load.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "vornel/lpc_data.h"
#include "vornel/lpc_word_bank.h"
#include "vornel/phoneme_formant_synth.h"
#include "vornel/pitch.h"
#include "vornel/speech_engine.h"
#include "vornel/word_speaker.h"
#include "vornel_rig.h"

namespace talv::testing {
namespace {

constexpr int kSpeech = 15;
constexpr size_t kBlock = vornel::kMaxBlockSize;

struct Scratch {
  Scratch() : allocator(block, sizeof block) {}
  alignas(vornel::kScratchAlignment) uint8_t block[vornel::kScratchSize] = {};
  vornel::ScratchAllocator allocator;
};

// HARMONICS that selects word bank `bank` (0..4) in the word range.
float BankHarmonics(int bank) { return ((static_cast<float>(bank + 1) + 0.5f) / 6.0f + 0.55f) / 1.65f; }

TEST(VornelSpeechBanks, EveryBankDecodesWithItsWordCount) {
  Scratch s;
  vornel::LinearPredictiveWordBank bank;
  bank.Init(&s.allocator);
  const int words[vornel::kLpcWordBankCount] = {7, 11, 26, 26, 22};
  for (int b = 0; b < vornel::kLpcWordBankCount; ++b) {
    ASSERT_TRUE(bank.Load(b)) << b;
    EXPECT_EQ(bank.word_count(), words[b]) << b;
    EXPECT_LE(bank.frame_count(), vornel::kLpcMaxFrames) << b;
    for (int w = 0; w < bank.word_count(); ++w) {
      const int first = bank.word_start(w), last = bank.word_start(w + 1) - 1;
      // Long enough to be a word; ends on silence, which holds after it.
      EXPECT_GE(last - first, 8) << b << " word " << w;
      EXPECT_EQ(bank.frame(last).energy, 0) << b << " word " << w;
    }
    EXPECT_EQ(bank.word_start(bank.word_count()), bank.frame_count());
  }
}

TEST(VornelSpeechBanks, ABadBankLoadsNothing) {
  Scratch s;
  vornel::LinearPredictiveWordBank bank;
  bank.Init(&s.allocator);
  ASSERT_TRUE(bank.Load(0));
  const int frames = bank.frame_count(), words = bank.word_count();
  const vornel::LpcFrame first = bank.frame(0);

  const vornel::LpcBankData& numbers = vornel::kLpcWordBanks[1];
  std::vector<uint8_t> truncated(numbers.data, numbers.data + numbers.size - 1);
  std::vector<uint8_t> trailing(numbers.data, numbers.data + numbers.size);
  trailing.push_back(0);
  std::vector<uint8_t> too_many_words(vornel::kLpcMaxWords + 1, 0x0F);  // a stop code each
  std::vector<uint8_t> too_many_frames(vornel::kLpcMaxFrames / 2, 0x00);  // two silent frames a byte
  too_many_frames.push_back(0xF0);                                        // one more, then the stop
  for (const std::vector<uint8_t>* bad : {&truncated, &trailing, &too_many_words, &too_many_frames}) {
    EXPECT_FALSE(bank.Load(bad->data(), bad->size()));
    EXPECT_EQ(bank.frame_count(), frames);
    EXPECT_EQ(bank.word_count(), words);
    EXPECT_EQ(bank.frame(0).k0, first.k0);
    EXPECT_EQ(bank.loaded(), 0);
  }
  // Right at the limits it loads.
  too_many_words.pop_back();
  EXPECT_TRUE(bank.Load(too_many_words.data(), too_many_words.size()));
  EXPECT_EQ(bank.word_count(), vornel::kLpcMaxWords);
  too_many_frames.erase(too_many_frames.begin());
  EXPECT_TRUE(bank.Load(too_many_frames.data(), too_many_frames.size()));
  EXPECT_EQ(bank.frame_count(), vornel::kLpcMaxFrames - 1);
}

class SpeechEngineTest : public ::testing::Test {
 protected:
  SpeechEngineTest() {
    engine_.Init(&scratch_.allocator);
    engine_.Reset();
  }
  // One block; a trigger source is connected unless `drone`.
  void Block(float harmonics, float morph, float timbre, float note, int32_t trigger, float* out, float* aux) {
    const vornel::EngineControls c = {trigger, note, timbre, morph, harmonics, 0.8f};
    bool enveloped = false;
    engine_.Render(c, out, aux, kBlock, &enveloped);
  }

  Scratch scratch_;
  vornel::SpeechEngine engine_;
};

TEST(VornelSpeech, SixthOfHarmonicsIsThePhonemeSynthesizerAloneAndAThirdTheLpcVowels) {
  // Two engines, one at each setting, beside the synthesizer each should
  // reduce to there.
  Scratch a, b, c;
  vornel::SpeechEngine sixth, third;
  sixth.Init(&a.allocator);
  third.Init(&b.allocator);
  vornel::LinearPredictiveWordBank bank;
  bank.Init(&c.allocator);
  vornel::WordSpeaker speaker;
  speaker.Init(&bank);
  vornel::PhonemeFormantSynth phoneme;
  const float note = 55.0f, morph = 0.3f, timbre = 0.6f;
  const float f0 = vornel::NoteToIncrement(note);
  for (int block = 0; block < 400; ++block) {
    // Struck once; the LPC vowels unstruck, as a consonant would draw noise
    // from the shared generator.
    const bool rising = block == 10;
    const int32_t trigger = rising ? vornel::TriggerFlags::RisingEdge | vornel::TriggerFlags::High : 0;
    float out[kBlock], aux[kBlock], want[kBlock], want_aux[kBlock];
    bool enveloped = false;
    sixth.Render({trigger, note, timbre, morph, 1.0f / 6.0f, 0.8f}, out, aux, kBlock, &enveloped);
    phoneme.Render(rising, want_aux, want, kBlock, f0, morph, timbre);
    for (size_t k = 0; k < kBlock; ++k) ASSERT_NEAR(out[k], want[k], 1e-6f) << "block " << block;

    third.Render({0, note, timbre, morph, 1.0f / 3.0f, 0.8f}, out, aux, kBlock, &enveloped);
    speaker.Render(false, false, -1, want_aux, want, kBlock, f0, 0.0f, 0.0f, morph, timbre, 1.0f);
    for (size_t k = 0; k < kBlock; ++k) ASSERT_NEAR(out[k], want[k], 1e-6f) << "block " << block;
  }
}

TEST_F(SpeechEngineTest, AConsonantOnTheLastBuiltInFrameReadsNoFurther) {
  // Pitch, position and timbre that strike the last consonant frame.
  float out[kBlock], aux[kBlock];
  std::vector<float> x;
  for (int b = 0; b < 200; ++b) {
    const int32_t trigger = b % 50 == 0 ? vornel::TriggerFlags::RisingEdge | vornel::TriggerFlags::High : 0;
    Block(1.5f / 6.0f, 0.9f, 0.5f, 36.0f, trigger, out, aux);
    x.insert(x.end(), out, out + kBlock);
  }
  EXPECT_TRUE(AllFinite(x));
  EXPECT_GT(PeakDb(x), -40.0);
}

// Seconds the word struck at the start of `x` lasts.
double WordSeconds(const std::vector<float>& x) { return SecondsUntilBelow(x, kRate, PeakDb(x) - 45.0); }

TEST_F(SpeechEngineTest, MorphPicksTheWordATriggerSays) {
  // Letters: "a" is a short vowel from its start; "z" lasts longer and opens
  // on a quiet buzz.
  Scratch other;
  vornel::LinearPredictiveWordBank bank;
  bank.Init(&other.allocator);
  ASSERT_TRUE(bank.Load(2));
  const int last = bank.word_count() - 1;
  const double frame_seconds = 1200.0 / 48000.0;
  auto word_seconds = [&](int w) { return frame_seconds * (bank.word_start(w + 1) - bank.word_start(w)); };

  std::vector<float> word[2];
  for (int i = 0; i < 2; ++i) {
    float out[kBlock], aux[kBlock];
    for (int b = 0; b < 1000; ++b) {
      int32_t trigger = 0;
      if (b == 100) trigger = vornel::TriggerFlags::RisingEdge | vornel::TriggerFlags::High;
      Block(BankHarmonics(2), i == 0 ? 0.0f : 1.0f, 0.5f, 48.0f, trigger, out, aux);
      if (b >= 100) word[i].insert(word[i].end(), out, out + kBlock);
    }
  }
  EXPECT_NEAR(WordSeconds(word[0]), word_seconds(0), 2.5 * frame_seconds);
  EXPECT_NEAR(WordSeconds(word[1]), word_seconds(last), 2.5 * frame_seconds);
  const std::vector<float> opening_a(word[0].begin(), word[0].begin() + Samples(0.06));
  const std::vector<float> opening_z(word[1].begin(), word[1].begin() + Samples(0.06));
  EXPECT_GT(RmsDb(opening_a), RmsDb(opening_z) + 6.0);
}

TEST(VornelSpeech, WordsOfEveryBankThroughTheVoice) {
  // With TALVIREN_LISTEN_DIR set, one word of each bank is written there.
  const char* dir = std::getenv("TALVIREN_LISTEN_DIR");
  for (int b = 0; b < vornel::kLpcWordBankCount; ++b) {
    VornelRig rig(kSpeech);
    rig.Set("HARMONICS", BankHarmonics(b)).Set("MORPH", 0.0f).Set("TIMBRE", 0.5f);
    rig.Main(4800, 48.0f);
    rig.NoteOn();
    const std::vector<float> x = rig.Main(Samples(1.2), 48.0f);
    EXPECT_TRUE(AllFinite(x)) << b;
    EXPECT_GT(PeakDb(x), -12.0) << b;
    EXPECT_GT(WordSeconds(x), 0.2) << b;
    EXPECT_LT(PeakDb(x, Samples(1.0)), -60.0) << "bank " << b << " falls silent after its word";
    if (dir != nullptr) WriteWav(std::string(dir) + "/speech_bank" + std::to_string(b) + ".wav", x, x, 48000);
  }
}

TEST(VornelSpeech, TriggeredWordsWaitSilentForTheirNote) {
  // Selected at its defaults (a word bank), SPEECH says nothing until a note
  // asks for a word, nor after the bank changes until the next note.
  VornelRig rig(kSpeech);
  EXPECT_LT(PeakDb(rig.Main(Samples(2.0), 48.0f)), -80.0) << "before the first note";
  rig.NoteOn();
  EXPECT_GT(PeakDb(rig.Main(Samples(1.0), 48.0f)), -12.0) << "the first word";
  rig.Set("HARMONICS", BankHarmonics(3));
  EXPECT_LT(PeakDb(rig.Main(Samples(1.0), 48.0f)), -80.0) << "after the bank changed";
  rig.NoteOn();
  EXPECT_GT(PeakDb(rig.Main(Samples(1.0), 48.0f)), -12.0) << "a word of the new bank";

  // Free-running, the speaker scans the bank's frames with MORPH, no note
  // needed.
  VornelRig drone(kSpeech, true);
  EXPECT_GT(PeakDb(drone.Main(Samples(1.0), 48.0f)), -30.0);
}

TEST(VornelSpeech, FiniteAtEveryParameterCorner) {
  for (float h : {0.0f, 1.0f / 6.0f, 0.25f, 1.0f / 3.0f, 0.5f, 0.75f, 1.0f}) {
    for (float v : {0.0f, 0.5f, 1.0f}) {
      for (bool drone : {false, true}) {
        VornelRig rig(kSpeech, drone);
        rig.Set("HARMONICS", h).Set("MORPH", v).Set("TIMBRE", v).Set("PITCH ENV", v).Set("MORPH ENV", v);
        rig.NoteOn();
        std::vector<float> x;
        for (float note : {0.0f, 60.0f, 127.0f}) rig.Render(9600, note, &x);
        EXPECT_TRUE(AllFinite(x)) << h << " " << v << " " << drone;
        EXPECT_LE(PeakDb(x), 0.01) << h << " " << v << " " << drone;
      }
    }
  }
}

}  // namespace
}  // namespace talv::testing
