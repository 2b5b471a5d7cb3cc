#include <gtest/gtest.h>

#include <cmath>

#include "support/test_engine.h"

namespace talv {
namespace {

using testing::TestRig;

TEST(MidiInput, NotesFollowTheInputMode) {
  TestRig rig;
  rig.engine.selected_voice = 3;
  rig.engine.HandleMidiMessage(0x95, 60, 100);  // mode 0: any channel plays the selected voice
  EXPECT_EQ(rig.voice(3)->note_on_calls, 1);
  EXPECT_EQ(rig.engine.midi_activity.load(), 6);
  rig.settings.midi_in_mode = 1;
  rig.engine.HandleMidiMessage(0x95, 61, 100);  // mode 1: channel 6 plays voice 6
  EXPECT_EQ(rig.voice(5)->note_on_calls, 1);
  rig.engine.HandleMidiMessage(0x98, 61, 100);  // channels 9..16 are ignored
  for (int v = 0; v < 8; ++v) EXPECT_LE(rig.voice(v)->note_on_calls, 1);
  rig.engine.HandleMidiMessage(0x95, 61, 0);  // velocity 0 is a note off
  EXPECT_EQ(rig.voice(5)->note_off_calls, 1);
}

TEST(MidiInput, NoteOffReachesTheVoiceThatGotTheNote) {
  TestRig rig;
  rig.engine.selected_voice = 1;
  rig.engine.HandleMidiMessage(0x90, 60, 100);
  rig.engine.selected_voice = 4;
  rig.engine.HandleMidiMessage(0x80, 60, 0);
  EXPECT_EQ(rig.voice(1)->note_off_calls, 1);
  EXPECT_EQ(rig.voice(4)->note_off_calls, 0);
  EXPECT_FALSE(rig.engine.voices[1].gate);
}

TEST(MidiInput, ControlChangesAndPitchBend) {
  TestRig rig;  // test engines have 9 parameters: 16 in the voice
  auto& vp = rig.project.voices[0];
  rig.engine.HandleMidiMessage(0xB0, 20, 127);
  EXPECT_EQ(vp.params[4], 1.0f);
  rig.engine.HandleMidiMessage(0xB0, 102, 0);  // index 16: beyond this voice
  rig.engine.HandleMidiMessage(0xB0, 108, 0);
  EXPECT_EQ(vp.params[16], 0.0f);
  EXPECT_EQ(vp.params[22], 0.0f);
  rig.engine.HandleMidiMessage(0xB0, 31, 0);  // index 15: DRIVE
  EXPECT_EQ(vp.params[15], 0.0f);
  rig.engine.HandleMidiMessage(0xB0, 1, 127);
  EXPECT_EQ(vp.lfos[0].depth, 1.0f);
  rig.engine.HandleMidiMessage(0xB0, 7, 0);
  rig.engine.HandleMidiMessage(0xB0, 10, 127);
  EXPECT_EQ(rig.project.mixer[0].level, 0.0f);
  EXPECT_EQ(rig.project.mixer[0].pan, 1.0f);
  rig.engine.HandleMidiMessage(0x90, 60, 100);
  rig.engine.HandleMidiMessage(0xB0, 123, 0);
  EXPECT_EQ(rig.voice(0)->note_off_calls, 1);
  struct {
    int d1, d2;
    float bend;
  } bends[] = {{0, 64, 0.0f}, {0, 0, -2.0f}, {127, 127, 8191 / 4096.0f}};
  for (auto b : bends) {
    rig.engine.HandleMidiMessage(0xE0, b.d1, b.d2);
    EXPECT_FLOAT_EQ(rig.engine.voices[0].pitch_bend, b.bend);
  }
}

TEST(MidiInput, RealtimeIsIgnoredWithoutClockIn) {
  TestRig rig;
  rig.engine.HandleMidiMessage(0xFA, 0, 0);
  rig.engine.HandleMidiMessage(0xF8, 0, 0);
  EXPECT_FALSE(rig.engine.playing.load());
  EXPECT_FALSE(rig.engine.external_clock.load());
}

TEST(MidiInput, ClockSetsTempoAndTransport) {
  TestRig rig;
  rig.settings.midi_clock_in = 1;
  rig.engine.HandleMidiMessage(0xFA, 0, 0);
  EXPECT_TRUE(rig.engine.playing.load());
  EXPECT_TRUE(rig.engine.external_clock.load());
  // 120 BPM: a clock every 1000 samples, measured in whole blocks.
  double next = 0.0;
  for (int block = 0; block < 2000; ++block) {
    while (next <= rig.engine.sample_clock) {
      rig.engine.HandleMidiMessage(0xF8, 0, 0);
      next += 1000.0;
    }
    rig.Render();
  }
  EXPECT_NEAR(rig.engine.external_tempo, 120.0f, 6.0f);
  EXPECT_NEAR(rig.engine.tempo, rig.engine.external_tempo, 1e-4f);
  // The play head follows the external position and never runs ahead.
  EXPECT_LE(rig.engine.song_position, rig.engine.external_position + 4.0);
  EXPECT_GE(rig.engine.song_position, rig.engine.external_position - 8.0);
  rig.engine.HandleMidiMessage(0xFC, 0, 0);
  EXPECT_FALSE(rig.engine.playing.load());
  const double position = rig.engine.song_position;
  rig.engine.HandleMidiMessage(0xFB, 0, 0);
  EXPECT_TRUE(rig.engine.playing.load());
  EXPECT_EQ(rig.engine.song_position, position);
  rig.settings.midi_clock_in = 0;
  rig.Render();
  EXPECT_FALSE(rig.engine.external_clock.load());
}

// A master sends its first clock at the tick the song starts or continues
// from: that clock marks the position, the ones after it move it.
TEST(MidiInput, FirstClockAfterStartOrContinueMarksThePosition) {
  for (uint8_t status : {0xFA, 0xFB}) {
    TestRig rig;
    rig.settings.midi_clock_in = 1;
    rig.engine.external_position = 40.0;
    rig.engine.HandleMidiMessage(status, 0, 0);
    const double position = rig.engine.external_position;  // 0 after start, kept on continue
    rig.engine.HandleMidiMessage(0xF8, 0, 0);
    EXPECT_EQ(rig.engine.external_position, position) << int{status};
    rig.engine.HandleMidiMessage(0xF8, 0, 0);
    EXPECT_EQ(rig.engine.external_position, position + 4.0) << int{status};
  }
}

}  // namespace
}  // namespace talv
