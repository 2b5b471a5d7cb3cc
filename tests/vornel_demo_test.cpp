// Voice 1 in the demo: the pattern plays through the audio engine with the
// real engines, and its notes are found in the voice's stem; the bass swings
// nothing below the audio band.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/audio_engine.h"
#include "core/host.h"
#include "core/project.h"
#include "support/signal.h"

namespace talv {
namespace {

using namespace testing;

constexpr double kRate = 48000.0;
constexpr double kRateFactor = 48000.0 / 47872.34;

TEST(VornelDemo, FirstLightPlaysVoiceOnesNotes) {
  auto project = std::make_unique<Project>();
  Settings settings;
  AudioEngine engine(project.get(), &settings);
  project->LoadDemo(engine.rack());
  engine.HandleEvent({EngineEventType::Play, 0, 0, 0, 0});

  // Two bars of the 112 BPM pattern.
  const double step_seconds = 60.0 / 112.0 / 4.0;
  const int blocks = static_cast<int>(32 * step_seconds * kSampleRate / kBlockFrames) + 4;
  std::vector<float> stem;
  float left[kBlockFrames], right[kBlockFrames];
  for (int b = 0; b < blocks; ++b) {
    engine.RenderBlock(left, right);
    stem.insert(stem.end(), engine.stems[0][0], engine.stems[0][0] + kBlockFrames);
  }
  ASSERT_TRUE(AllFinite(stem));

  // Voice 1's steps and notes; odd steps come late by the swing.
  struct Hit {
    int step;
    int note;
  };
  const Hit hits[] = {{0, 36}, {3, 36}, {6, 48}, {8, 39}, {11, 36}, {13, 43}, {15, 41}};
  const double swing = 24.0 * (2.0 * 0.56 - 1.0) / 24.0 * step_seconds;
  const size_t window = 4096;
  for (int bar = 0; bar < 2; ++bar) {
    for (const Hit& h : hits) {
      const double at = (16 * bar + h.step) * step_seconds + ((h.step & 1) ? swing : 0.0);
      const size_t start = static_cast<size_t>(at * kRate);
      // The note's fundamental rises at the hit and is the strongest
      // component around it.
      const double hz = NoteHz(h.note) * kRateFactor;
      const std::vector<float> note(stem.begin() + start + 480, stem.begin() + start + 480 + window);
      EXPECT_GT(AmplitudeAt(stem, kRate, start + 480, window, hz), 2.0 * AmplitudeAt(stem, kRate, start - window, window, hz))
          << "bar " << bar << " step " << h.step;
      EXPECT_GT(PeakDb(note), -30.0) << "bar " << bar << " step " << h.step;
      EXPECT_NEAR(Cents(PeakHz(note, kRate, hz / 1.12, hz * 1.12), hz), 0.0, 50.0)
          << "bar " << bar << " step " << h.step;
    }
  }
}

// The bass's notes open the low-pass gate on a pulse that stands well off
// zero (MORPH swept by an LFO, locked low on one step): low-passed at 10 Hz,
// voice 1's stem and the mix (voice 6 ring-modulates the bass) hold
// nothing of it.
TEST(VornelDemo, BassSwingsNothingBelowTheAudioBand) {
  auto project = std::make_unique<Project>();
  Settings settings;
  AudioEngine engine(project.get(), &settings);
  project->LoadDemo(engine.rack());
  engine.HandleEvent({EngineEventType::Play, 0, 0, 0, 0});
  std::vector<float> stem[2], mix[2];
  float left[kBlockFrames], right[kBlockFrames];
  for (size_t done = 0; done < static_cast<size_t>(16.0 * kRate); done += kBlockFrames) {
    engine.RenderBlock(left, right);
    mix[0].insert(mix[0].end(), left, left + kBlockFrames);
    mix[1].insert(mix[1].end(), right, right + kBlockFrames);
    for (int side = 0; side < 2; ++side)
      stem[side].insert(stem[side].end(), engine.stems[side][0], engine.stems[side][0] + kBlockFrames);
  }
  for (int side = 0; side < 2; ++side) {
    EXPECT_GT(PeakDb(stem[side]), -12.0);
    EXPECT_LT(SubsonicSwing(stem[side], kRate), 0.03) << "stem, side " << side;
    EXPECT_LT(SubsonicSwing(mix[side], kRate), 0.03) << "mix, side " << side;
  }
}

}  // namespace
}  // namespace talv
