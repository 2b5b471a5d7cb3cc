#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <vector>

#include "support/signal.h"
#include "support/test_engine.h"

namespace talv {
namespace {

using testing::TestEngine;
using testing::TestRig;

// Samples per MIDI clock (24 to the quarter note) at `bpm`.
double ClockSamples(double bpm) { return kSamplesPerMinute / (24.0 * bpm); }

// A 1 kHz tone through send B's echo at 1/4, gated on and off for a beat at a
// time so that every other beat only the echo sounds. Returns the RMS pitch
// error of the echo in cents, measured after four seconds of settling.
double EchoPitchErrorCents(float bpm, bool external) {
  TestRig rig;
  for (auto* e : rig.test_engines) e->output = TestEngine::kSilence;
  TestEngine* tone = rig.voice(0);
  tone->level = 0.25f;
  for (auto& m : rig.project.mixer) m.send_c = 0.0f;
  rig.project.mixer[0].send_b = 1.0f;
  FxSettings& fx = rig.project.fx;
  fx.echo[0] = 8.0f / 13.0f;  // 1/4
  fx.echo[1] = 0.0f;          // one repeat
  fx.echo[2] = 0.5f;          // tone filters open
  fx.echo[3] = 0.0f;
  fx.echo[4] = 0.0f;  // no wow
  fx.returns[0] = fx.returns[2] = 0.0f;
  fx.returns[1] = 1.0f;
  rig.settings.midi_clock_out = 0;
  rig.project.bpm = external ? 133.0f : bpm;  // what the clock has to override
  if (external) {
    rig.settings.midi_clock_in = 1;
    rig.engine.HandleMidiMessage(0xFA, 0, 0);
  } else {
    rig.engine.HandleEvent({EngineEventType::Play, 0, 0, 0, 0});
  }

  const int beat = static_cast<int>(kSamplesPerMinute / bpm);  // whole blocks at 100 and 120
  const int settle = 4 * kSampleRate / beat * beat;
  const int total = settle + 16 * beat;
  std::vector<float> out;
  double next_clock = 0.0;
  for (int at = 0; at < total; at += kBlockFrames) {
    while (external && next_clock <= rig.engine.sample_clock) {
      rig.engine.HandleMidiMessage(0xF8, 0, 0);
      next_clock += ClockSamples(bpm);
    }
    tone->output = (at / beat) % 2 == 0 ? TestEngine::kSine : TestEngine::kSilence;
    rig.Render();
    out.insert(out.end(), rig.left, rig.left + kBlockFrames);
  }

  constexpr int kFrame = 2048, kEdge = 2048;
  double sum = 0.0;
  int frames = 0;
  for (int start = settle + beat; start < total; start += 2 * beat) {
    for (int f = start + kEdge; f + kFrame <= start + beat - kEdge; f += kFrame / 2) {
      const std::vector<float> frame(out.begin() + f, out.begin() + f + kFrame);
      const double cents = testing::Cents(testing::PeakHz(frame, kSampleRate, 500.0, 2000.0), 1000.0);
      sum += cents * cents;
      ++frames;
    }
  }
  return frames > 0 ? std::sqrt(sum / frames) : 1e9;
}

TEST(ExternalClock, SteadyClockKeepsTheEchoInTune) {
  const struct {
    float bpm;
    bool external;
  } cases[] = {{120.0f, false}, {120.0f, true}, {100.0f, true}};
  for (auto c : cases) {
    const double cents = EchoPitchErrorCents(c.bpm, c.external);
    EXPECT_LT(cents, 5.0) << c.bpm << " BPM, " << (c.external ? "MIDI clock" : "internal");
  }
}

// A steady clock holds the tempo still; a real change is followed within
// about a beat.
TEST(ExternalClock, TempoFollowsARealChangeWithinABeat) {
  TestRig rig;
  rig.settings.midi_clock_in = 1;
  rig.engine.HandleMidiMessage(0xFA, 0, 0);
  double next_clock = 0.0, bpm = 120.0;
  auto run_beats = [&](double beats) {
    const double end = rig.engine.sample_clock + beats * kSamplesPerMinute / bpm;
    while (rig.engine.sample_clock < end) {
      while (next_clock <= rig.engine.sample_clock) {
        rig.engine.HandleMidiMessage(0xF8, 0, 0);
        next_clock += ClockSamples(bpm);
      }
      rig.Render();
    }
  };
  run_beats(2.0);
  const float settled = rig.engine.tempo;
  EXPECT_NEAR(settled, 120.0f, 2.0f);
  for (int beat = 0; beat < 8; ++beat) {
    run_beats(1.0);
    ASSERT_EQ(rig.engine.tempo, settled) << "beat " << beat;
  }
  bpm = 140.0;
  run_beats(1.25);
  EXPECT_NEAR(rig.engine.tempo, 140.0f, 2.5f);
}

// A master whose MIDI output clocks a slave: the bytes a master block sends
// reach the slave as MidiIn events before its block `latency` blocks later.
// Both play sixteenths on voice 1, note 60 + step.
struct MasterAndSlave {
  explicit MasterAndSlave(float bpm, int latency_blocks) : latency(latency_blocks) {
    master.project.bpm = bpm;
    slave.project.bpm = 133.0f;  // overridden by the clock
    slave.settings.midi_clock_in = 1;
    for (TestRig* rig : {&master, &slave}) {
      // The hits are timed by the voice's renders, which a sleeping voice
      // skips.
      rig->engine.allow_sleep = false;
      Track& track = rig->project.patterns[0].tracks[0];
      for (int s = 0; s < 16; ++s) {
        track.steps[s].on = 1;
        track.steps[s].note = static_cast<uint8_t>(60 + s);
      }
    }
  }
  void Block() {
    master.Render();
    sent.emplace_back();
    MidiOutMessage m;
    while (master.engine.midi_out.Pop(&m)) sent.back().push_back(m);
    if (static_cast<int>(sent.size()) > latency) {
      for (MidiOutMessage out : sent.front())
        slave.engine.events.Push({EngineEventType::MidiIn, 0, static_cast<uint8_t>(out >> 8),
                                  static_cast<uint8_t>(out >> 16), static_cast<uint8_t>(out >> 24)});
      sent.pop_front();
    }
    slave.Render();
  }
  TestRig master, slave;
  int latency;
  std::deque<std::vector<MidiOutMessage>> sent;
};

// The sample at which hit k of a rig's voice 1 started.
int HitSample(TestRig& rig, int k) { return rig.voice(0)->note_on_slices[k] * kSliceFrames; }

TEST(ExternalClock, SlaveLandsOnTheMastersStepsForSixteenBars) {
  const struct {
    float bpm;
    int latency;
  } cases[] = {{120.0f, 0}, {120.0f, 1}, {100.0f, 0}, {100.0f, 1}, {137.0f, 1}};
  for (auto c : cases) {
    SCOPED_TRACE(::testing::Message() << c.bpm << " BPM, latency " << c.latency);
    MasterAndSlave chain(c.bpm, c.latency);
    chain.master.engine.HandleEvent({EngineEventType::Play, 0, 0, 0, 0});
    constexpr int kHits = 16 * 16;
    while (chain.master.voice(0)->note_on_calls < kHits + 1) chain.Block();
    ASSERT_GE(chain.slave.voice(0)->note_on_calls, kHits);
    int worst = 0;
    for (int k = 0; k < kHits; ++k) {
      ASSERT_EQ(chain.slave.voice(0)->note_on_notes[k], chain.master.voice(0)->note_on_notes[k]) << k;
      const int gap = HitSample(chain.slave, k) - HitSample(chain.master, k);
      if (std::abs(gap) > std::abs(worst)) worst = gap;
    }
    EXPECT_LE(std::abs(worst), kBlockFrames) << "worst gap " << worst << " samples";
  }
}

// Stopped and started again on its own while the master runs on, a slave
// comes back in on the master's next step, not at the top of its bar.
TEST(ExternalClock, LocalRestartRejoinsTheRunningMaster) {
  MasterAndSlave chain(120.0f, 1);
  TestEngine* master = chain.master.voice(0);
  TestEngine* slave = chain.slave.voice(0);
  chain.master.engine.HandleEvent({EngineEventType::Play, 0, 0, 0, 0});
  while (chain.master.engine.song_position < 2 * 384) chain.Block();
  chain.slave.engine.HandleEvent({EngineEventType::Stop, 0, 0, 0, 0});
  while (chain.master.engine.song_position < 3 * 384 + 100) chain.Block();
  const int master_before = master->note_on_calls;
  const int slave_before = slave->note_on_calls;
  chain.slave.engine.HandleEvent({EngineEventType::Play, 0, 0, 0, 0});
  while (chain.master.engine.song_position < 5 * 384 - 12) chain.Block();  // mid-step

  const int hits = master->note_on_calls - master_before;
  ASSERT_GE(hits, 20);
  ASSERT_EQ(slave->note_on_calls - slave_before, hits);
  for (int k = 0; k < hits; ++k) {
    const int m = master_before + k, s = slave_before + k;
    EXPECT_EQ(slave->note_on_notes[s], master->note_on_notes[m]) << k;
    EXPECT_LE(std::abs(HitSample(chain.slave, s) - HitSample(chain.master, m)), kBlockFrames) << k;
  }
}

}  // namespace
}  // namespace talv
