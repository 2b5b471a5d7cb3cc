/*
 * Checks what editing does to the project, the settings and the files, mostly by handing the app a
 * Control built by hand. Such a Control carries a kind and two indices, a and b, whose meaning
 * depends on the kind: track and step for a grid step, LFO and field for an LFO field. AdjustValue
 * moves a value by a signed delta, finely or coarsely, while Click, PressX and PressY run the
 * action of a button on it. The results are read back from the project, the toast text and the
 * drained event queue.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "io/file_util.h"
#include "support/app_rig.h"

namespace talv::testing {
namespace {

constexpr int kEngineParams = 9;           // the test engine's parameter count
constexpr int kAmpEnvelope = kEngineParams;  // first common parameter, 2 labels

// Cases with fewer labels use the front of this list, and cases with none pass a null pointer.
const char* const kLabels[12] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"};

// One edit of a value in 0..1. A choice of n labels stores label i as i / (n - 1), so label 5 of
// 12 is 5/11.
struct StepCase {
  const char* what;
  ParamKind kind;
  int labels;
  float from;
  int delta;
  bool coarse;
  float expected;
};

class StepParam : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepParam, StepsByKind) {
  const StepCase& c = GetParam();
  const ParamDescriptor d{"X", "X", c.kind, 0.0f, c.labels, c.labels ? kLabels : nullptr};
  float v = c.from;
  // The new value is both returned and written back through the argument, so both are checked.
  EXPECT_FLOAT_EQ(StepParamValue(d, v, c.delta, c.coarse), c.expected) << c.what;
  EXPECT_FLOAT_EQ(v, c.expected) << c.what;
}

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.what; }

// Semitones lie on a grid of 48 steps: 0.51 is 24.48 steps, one more is 25.48, and rounding gives
// 25/48. A coarse semitone edit is 12 steps, from 24/48 to 12/48. Cents move by 0.1 or 0.01 and
// signed steps by 1/8 either way. A single label leaves no range to divide by, so its value is 0.
INSTANTIATE_TEST_SUITE_P(
    Kinds, StepParam,
    ::testing::Values(
        StepCase{"12 labels, coarse moves 4", ParamKind::Choice, 12, 5.0f / 11, 1, true, 9.0f / 11},
        StepCase{"12 labels, fine moves 1", ParamKind::Choice, 12, 5.0f / 11, 1, false, 6.0f / 11},
        StepCase{"8 labels, coarse moves 1", ParamKind::Choice, 8, 3.0f / 7, -1, true, 2.0f / 7},
        StepCase{"last label stays", ParamKind::Choice, 12, 1.0f, 1, true, 1.0f},
        StepCase{"one label is 0", ParamKind::Choice, 1, 0.7f, 1, false, 0.0f},
        StepCase{"semitones quantise", ParamKind::Semitones, 0, 0.51f, 1, false,
                 std::floor((0.51f + 1.0f / 48) * 48 + 0.5f) / 48},
        StepCase{"semitones coarse", ParamKind::Semitones, 0, 0.5f, -1, true, 0.25f},
        StepCase{"cents coarse", ParamKind::Cents, 0, 0.5f, 1, true, 0.6f},
        StepCase{"cents fine", ParamKind::Cents, 0, 0.5f, -1, false, 0.49f},
        StepCase{"signed steps ignore coarse", ParamKind::SignedSteps, 0, 0.5f, 1, true, 0.625f},
        StepCase{"percent clamps at 1", ParamKind::Percent, 0, 0.99f, 1, true, 1.0f},
        StepCase{"time fine", ParamKind::Time, 0, 0.5f, -1, false, 0.49f},
        StepCase{"bipolar clamps at 0", ParamKind::Bipolar, 0, 0.02f, -1, true, 0.0f}));

// Drum lane masks wrap within 1..15.
struct MaskCase {
  bool on;
  int note;
  int delta;
  int expected;
};

class DrumMask : public ::testing::TestWithParam<MaskCase> {};

TEST_P(DrumMask, GridEditWraps) {
  const MaskCase& c = GetParam();
  AppRig r;
  r.rig->voice(6)->drum_kit = true;
  r.app->SetPage(static_cast<int>(Page::Seq));
  // On a drum kit voice the note of a step is a mask of lanes in its low four bits, not a pitch.
  Step& s = r.track(6).steps[3];
  s.on = c.on;
  s.note = static_cast<uint8_t>(c.note);
  Control grid{0, 0, 28, 23, ControlKind::Step, 6, 3};
  r.app->AdjustValue(grid, c.delta, false);
  EXPECT_EQ(s.note, c.expected);
  // A grid edit switches the step on, whichever way it goes.
  EXPECT_EQ(s.on, 1);
}

void PrintTo(const MaskCase& c, std::ostream* os) {
  *os << (c.on ? "on" : "off") << " step, mask " << c.note << (c.delta > 0 ? " up" : " down");
}

// A step that is off ignores its old note: 60 up gives 1 and 5 down gives 14, just as a mask of 15
// would. A step that is on keeps its low four bits only, so 21, which is 16 + 5, goes up to 6.
INSTANTIATE_TEST_SUITE_P(Masks, DrumMask,
                         ::testing::Values(MaskCase{false, 60, 1, 1}, MaskCase{false, 5, -1, 14},
                                           MaskCase{true, 15, 1, 1}, MaskCase{true, 1, -1, 15},
                                           MaskCase{true, 6, 1, 7}, MaskCase{true, 21, 1, 6}));

TEST(AppEdit, StepFieldNoteStepsTheMaskWithoutSwitchingTheStepOn) {
  AppRig r;
  r.rig->voice(0)->drum_kit = true;
  r.app->SetPage(static_cast<int>(Page::Seq));
  // A step field names the field but no step; the edit goes to seq_detail_step on the selected
  // voice's track.
  r.app->seq_detail_step = 4;
  r.Focus(ControlKind::StepField, 0);
  Step& s = r.track(0).steps[4];
  s.note = 0x13;  // low bits 3
  Control note{0, 0, 58, 40, ControlKind::StepField, kStepFieldNote, 0};
  r.app->AdjustValue(note, 1, false);
  EXPECT_EQ(s.note, 4);
  EXPECT_EQ(s.on, 0);
  Control vel{0, 0, 58, 40, ControlKind::StepField, kStepFieldVelocity, 0};
  r.app->AdjustValue(vel, 1, true);
  EXPECT_EQ(s.velocity, 110);
}

TEST(AppEdit, ChoiceParameterClickWrapsAndAdjustStops) {
  AppRig r;
  r.app->SetPage(static_cast<int>(Page::Voice));
  float& env = r.project().voices[0].params[kAmpEnvelope];
  env = 1.0f;
  Control c{0, 0, 58, 48, ControlKind::Param, kAmpEnvelope, 0};
  r.app->AdjustValue(c, 1, false);
  EXPECT_EQ(env, 1.0f);
  // A click goes on from the last label to the first, where AdjustValue stops at the end.
  r.app->Click(c);
  EXPECT_EQ(env, 0.0f);
}

TEST(AppEdit, DrumStepsTurnOnWithALaneAndAuditionTheirLowestLane) {
  AppRig r;
  r.rig->voice(6)->drum_kit = true;
  r.app->SetPage(static_cast<int>(Page::Seq));
  Step& s = r.track(6).steps[0];
  Control grid{0, 0, 28, 23, ControlKind::Step, 6, 0};
  r.app->Click(grid);
  EXPECT_EQ(s.on, 1);
  EXPECT_EQ(s.note, 1);
  // 6 is binary 0110, so the lowest lane is lane 1, which sounds note 38.
  s.note = 6;
  r.Drain();
  r.app->PressY(grid);
  auto events = r.Drain();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].voice, 6);
  EXPECT_EQ(events[0].a, 38);
  // Only bit 4 is set, so the low four bits name no lane and the audition falls back to note 36. Y
  // was not released in between, so the note off for the first audition has to come before the new
  // note on.
  s.note = 16;  // no lane in the low bits
  r.app->PressY(grid);
  events = r.Drain();
  ASSERT_EQ(events.size(), 2u) << "the earlier audition is released first";
  EXPECT_EQ(events[0].type, EngineEventType::NoteOff);
  EXPECT_EQ(events[1].a, 36);
}

TEST(AppEdit, LfoAssignment) {
  AppRig r;
  r.app->SetPage(static_cast<int>(Page::Voice));
  r.app->RebuildControls();
  LfoSettings* lfos = r.project().voices[0].lfos;
  Control p2{0, 0, 68, 60, ControlKind::Param, 2, 0};

  // Already targeted by LFO 3: the cursor goes there, without a toast.
  lfos[2].target = 2;
  lfos[2].depth = 0.5f;
  r.app->PressX(p2);
  EXPECT_TRUE(r.app->toast_text.empty());
  const Control* f = r.app->FocusedControl();
  EXPECT_EQ(f->kind, ControlKind::LfoField);
  EXPECT_EQ(f->a, 2);
  EXPECT_EQ(f->b, kLfoFieldDepth);

  // A destination with depth 0 counts as free.
  lfos[0] = {0, 0, 0, 5, 0.35f, 0.0f, 0.0f};
  lfos[1] = {0, 0, 0, 6, 0.35f, 0.4f, 0.0f};
  // LFOs 2 and 4 now have a target and a depth, and LFO 3 still has its own from above, which
  // leaves only LFO 1 to take.
  lfos[3] = {0, 0, 0, 7, 0.35f, 0.4f, 0.0f};
  Control p1{0, 0, 68, 60, ControlKind::Param, 1, 0};
  r.app->PressX(p1);
  EXPECT_EQ(lfos[0].target, 1);
  // The new assignment gets a depth of its own; left at 0 the LFO would still count as free.
  EXPECT_FLOAT_EQ(lfos[0].depth, 0.3f);
  EXPECT_EQ(r.app->toast_text, "LFO 1 -> P1");

  // LFO 1 took the last free place, so a further parameter finds none. Toasts number the LFOs from
  // 1, the array from 0.
  Control p4{0, 0, 68, 60, ControlKind::Param, 4, 0};
  r.app->PressX(p4);
  EXPECT_EQ(r.app->toast_text, "ALL 4 LFOS IN USE");

  // X on an LFO field resets the whole LFO, whichever field it is pressed on: here the rate field
  // clears target and depth.
  Control reset{0, 0, 66, 21, ControlKind::LfoField, 1, kLfoFieldRate};
  r.app->PressX(reset);
  EXPECT_EQ(lfos[1].target, -1);
  EXPECT_EQ(lfos[1].depth, 0.0f);
  EXPECT_EQ(r.app->toast_text, "LFO 2 RESET");
}

TEST(AppEdit, LfoDestinationCyclesThroughNonePitchAndAmp) {
  AppRig r;
  LfoSettings& lfo = r.project().voices[0].lfos[0];
  Control dest{0, 0, 116, 21, ControlKind::LfoField, 0, kLfoFieldDestination};
  // Target -1 is no destination. Going down from it passes amp, then pitch, then the last
  // parameter, 9 + 6 = 15.
  lfo.target = -1;
  r.app->AdjustValue(dest, -1, false);
  EXPECT_EQ(lfo.target, kLfoTargetAmp);
  r.app->AdjustValue(dest, -1, false);
  EXPECT_EQ(lfo.target, kLfoTargetPitch);
  r.app->AdjustValue(dest, -1, false);
  EXPECT_EQ(lfo.target, kEngineParams + 6);
  lfo.target = -1;
  // A coarse step moves four places, from -1 to 3, and the click below moves one.
  r.app->AdjustValue(dest, 1, true);
  EXPECT_EQ(lfo.target, 3);
  r.app->Click(dest);
  EXPECT_EQ(lfo.target, 4);
  Control phase{0, 0, 36, 21, ControlKind::LfoField, 0, kLfoFieldPhase};
  lfo.phase = 0.95f;
  // Phase wraps where other values stop: 0.95 plus a coarse step of 0.125 is 1.075, which becomes
  // 0.075.
  r.app->AdjustValue(phase, 1, true);
  EXPECT_NEAR(lfo.phase, 0.075f, 1e-6f);
}

TEST(AppEdit, LiveLocksNeedArmingAPlayingTransportAndAPositionInTheTrack) {
  AppRig r;
  r.app->SetPage(static_cast<int>(Page::Voice));
  Control p0{0, 0, 68, 60, ControlKind::Param, 0, 0};
  // Voice 0's track is reported at step 3, the step a live edit would write its lock to.
  r.engine().track_step[0].store(3);

  r.engine().live_record.store(true);
  r.app->AdjustValue(p0, 1, false);
  EXPECT_EQ(r.track(0).steps[3].locks[0], kNoLock) << "stopped: no lock";

  r.engine().playing.store(true);
  r.app->AdjustValue(p0, 1, false);
  // The lock must hold the value as it stands after the edit, so the parameter is read back first.
  const float v = r.project().voices[0].params[0];
  EXPECT_EQ(r.track(0).steps[3].locks[0], MakeLock(v));

  // Step 20 exists in storage, since a track can be 64 steps long, so the track's length has to be
  // checked and not just the array's.
  r.engine().track_step[0].store(20);  // beyond the length of 16
  r.app->AdjustValue(p0, 1, false);
  EXPECT_EQ(r.track(0).steps[20].locks[0], kNoLock);
  r.engine().playing.store(false);
}

TEST(AppEdit, TrackActions) {
  SeqPage r;
  Track& t = r.track(0);
  t.length = 64;
  r.app->step_page = 3;
  Control length{0, 0, 106, 30, ControlKind::TrackAction, kTrackLength, 0};
  // A coarse length edit moves a whole page of 16 steps: 64, 48, 32, 16. Page 3 is then past the
  // end of the track, so the view has to come back to page 0.
  for (int i = 0; i < 3; ++i) r.app->AdjustValue(length, -1, true);
  EXPECT_EQ(t.length, 16);
  EXPECT_EQ(r.app->step_page, 0);

  Control paste{0, 0, 106, 30, ControlKind::TrackAction, kTrackPaste, 0};
  t.steps[1].on = 1;
  // With nothing copied yet, a paste must leave the track as it is and not overwrite it with an
  // empty one.
  r.app->Click(paste);
  EXPECT_EQ(r.app->toast_text, "CLIPBOARD EMPTY");
  EXPECT_EQ(t.steps[1].on, 1);

  Control copy{0, 0, 106, 30, ControlKind::TrackAction, kTrackCopy, 0};
  t.steps[1].locks[2] = 777;
  r.app->Click(copy);
  EXPECT_EQ(r.app->toast_text, "TRACK COPIED");
  // Track actions work on the selected voice's track, so changing the voice between copy and paste
  // carries the steps, locks and length from track 0 to track 5.
  r.app->SelectVoice(5);
  r.app->Click(paste);
  EXPECT_EQ(r.app->toast_text, "TRACK PASTED");
  EXPECT_EQ(r.track(5).length, 16);
  EXPECT_EQ(r.track(5).steps[1].on, 1);
  EXPECT_EQ(r.track(5).steps[1].locks[2], 777);

  Control clear{0, 0, 106, 30, ControlKind::TrackAction, kTrackClear, 0};
  // Clearing wipes the steps and their locks but keeps the speed. It waits for A in the dialog,
  // whose text numbers tracks from 1.
  r.track(5).speed = 3;
  r.app->Click(clear);
  EXPECT_EQ(r.app->dialog_text, "CLEAR TRACK 6?");
  r.Tap(Button::A);
  EXPECT_EQ(r.app->toast_text, "TRACK CLEARED");
  EXPECT_EQ(r.track(5).steps[1].on, 0);
  EXPECT_EQ(r.track(5).steps[1].locks[2], kNoLock);
  EXPECT_EQ(r.track(5).speed, 3);
}

TEST(AppEdit, StepEditsGoToTheQueuedPattern) {
  AppRig r;
  // While a pattern is queued, step edits go to that pattern and leave pattern 0 alone.
  r.engine().queued_pattern.store(4);
  Control grid{0, 0, 28, 23, ControlKind::Step, 1, 2};
  r.app->Click(grid);
  EXPECT_EQ(r.track(1, 4).steps[2].on, 1);
  EXPECT_EQ(r.track(1, 0).steps[2].on, 0);
  r.engine().queued_pattern.store(-1);
  Control slot{0, 0, 28, 18, ControlKind::PatternSlot, 9, 0};
  r.Drain();
  // A slot click sends the engine a request with the pattern number in a.
  r.app->Click(slot);
  const auto events = r.Drain();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, EngineEventType::SelectPattern);
  EXPECT_EQ(events[0].a, 9);
}

TEST(AppEdit, LockRows) {
  SeqPage r;
  Control grid{0, 0, 28, 23, ControlKind::Step, 2, 5};
  r.app->PressX(grid);
  ASSERT_TRUE(r.app->lock_overlay_open);
  Step& s = r.track(2).steps[5];

  // From no lock the edit starts at the base value.
  r.project().voices[2].params[0] = 0.4f;
  // Rows 0..5 are the fields of the step, so row 6 + i is the lock of parameter i, and row 6 is
  // parameter 0.
  Control row6{100, 0, 440, 20, ControlKind::LockRow, 6, 0};
  r.app->AdjustValue(row6, 1, false);
  // Locks are whole numbers with 65534 standing for 1.0, so the tolerance is two units of the
  // lock. The voice's own value must stay at 0.4.
  EXPECT_NEAR(LockValue(s.locks[0]), 0.41f, 2.0f / 65534);
  EXPECT_EQ(r.project().voices[2].params[0], 0.4f);
  // Edited up and back down, over and over, a lock returns to its value.
  r.app->AdjustValue(row6, 9, false);
  const ParamLock at_half = s.locks[0];
  EXPECT_EQ(at_half, MakeLock(0.5f));
  // A step of 0.01 is 655.34 lock units, so each edit has to round. Cutting off the fraction
  // instead would let the lock creep over these 20 rounds.
  for (int i = 0; i < 20; ++i) {
    r.app->AdjustValue(row6, 1, false);
    r.app->AdjustValue(row6, -1, false);
  }
  EXPECT_EQ(s.locks[0], at_half);

  // A choice lock cycles from the base value, wrapping.
  r.project().voices[2].params[kAmpEnvelope] = 1.0f;
  Control env{100, 0, 440, 20, ControlKind::LockRow, 6 + kAmpEnvelope, 0};
  // The base value is the last of two labels, so the first click wraps to 0, which is a real lock
  // value and not the same as kNoLock. The second click moves on to 65534, the last label again.
  r.app->Click(env);
  EXPECT_EQ(s.locks[kAmpEnvelope], 0);
  r.app->Click(env);
  EXPECT_EQ(s.locks[kAmpEnvelope], 65534);

  // Rows 0..5 edit the step itself; Y there does nothing.
  Control ratchet{100, 0, 440, 20, ControlKind::LockRow, kStepFieldRatchet, 0};
  r.app->AdjustValue(ratchet, 1, false);
  EXPECT_EQ(s.ratchet, 2);
  r.app->toast_text.clear();
  Control note_row{100, 0, 440, 20, ControlKind::LockRow, kStepFieldNote, 0};
  r.Drain();
  r.app->PressY(note_row);
  EXPECT_TRUE(r.app->toast_text.empty());
  EXPECT_TRUE(r.Drain().empty());
}

TEST(AppEdit, MixerAndSystemItems) {
  AppRig r;
  Control mute{0, 0, 25, 22, ControlKind::MixerCell, 3, 5};
  r.app->Click(mute);
  EXPECT_EQ(r.project().mixer[3].mute, 1);
  // X toggles the mute of the channel from another of its cells too; here a is the channel and b
  // the cell.
  Control any_cell{0, 0, 48, 34, ControlKind::MixerCell, 3, 1};
  r.app->PressX(any_cell);
  EXPECT_EQ(r.project().mixer[3].mute, 0);
  // Channel 8 comes after the eight voices and is the master level, which stops at 1.0.
  Control master{0, 0, 94, 168, ControlKind::MixerCell, 8, 3};
  r.project().master = 0.98f;
  r.app->AdjustValue(master, 1, true);
  EXPECT_EQ(r.project().master, 1.0f);

  Control format{0, 0, 188, 22, ControlKind::SysItem, static_cast<int>(SysItem::Format), 0};
  r.app->AdjustValue(format, 1, false);
  EXPECT_EQ(r.settings().record_bits, 24);
  r.app->Click(format);
  EXPECT_EQ(r.settings().record_bits, 16);
  Control slot{0, 0, 188, 22, ControlKind::SysItem, static_cast<int>(SysItem::Slot), 0};
  // Twenty steps are more than the sixteen slots, so the slot has to stop at index 15 and not
  // wrap.
  for (int i = 0; i < 20; ++i) r.app->AdjustValue(slot, 1, true);
  EXPECT_EQ(r.app->current_slot, 15);
  Control swing{0, 0, 188, 22, ControlKind::SysItem, static_cast<int>(SysItem::Swing), 0};
  // Swing already stands at its lower limit of 0.5, so a step down changes nothing.
  r.app->AdjustValue(swing, -1, false);
  EXPECT_EQ(r.project().swing, 0.5f);
  Control rescan{0, 0, 188, 22, ControlKind::SysItem, static_cast<int>(SysItem::RescanPorts), 0};
  // The flag is lowered first, so that finding it raised afterwards proves the click did it.
  r.midi->rescan.store(false);
  r.app->Click(rescan);
  EXPECT_TRUE(r.midi->rescan.load());
  EXPECT_EQ(r.app->toast_text, "SCANNING MIDI PORTS");
}

TEST(AppEdit, NewProjectAndDemoStopTheTransportFirst) {
  AppRig r;
  r.project().bpm = 77.0f;
  r.app->ConfirmNewProject();
  auto events = r.Drain();
  // Stop is the one event queued; the new tempo is already in the project when the call returns.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, EngineEventType::Stop);
  EXPECT_EQ(r.project().bpm, 120.0f);
  EXPECT_EQ(r.app->toast_text, "NEW PROJECT");
  r.app->ConfirmLoadDemo();
  EXPECT_EQ(r.Drain().size(), 1u);
  EXPECT_STREQ(r.project().name, "FIRST LIGHT");
  EXPECT_EQ(r.app->toast_text, "DEMO LOADED");
}

TEST(AppFiles, SlotNamesAndToasts) {
  AppRig r;
  // Slots count from 0 in the code but from 1, with two digits, in file names and toasts.
  r.app->SaveSlot(0);
  EXPECT_TRUE(FileExists(r.base_dir + "/projects/P01.tvn"));
  EXPECT_EQ(r.app->toast_text, "SAVED TO SLOT 01");
  r.app->SaveSlot(15);
  EXPECT_TRUE(FileExists(r.base_dir + "/projects/P16.tvn"));
  EXPECT_EQ(r.app->toast_text, "SAVED TO SLOT 16");
}

TEST(AppFiles, LoadFailuresLeaveTheProjectAlone) {
  AppRig r;
  r.project().bpm = 88.0f;
  EXPECT_FALSE(r.app->LoadSlot(7));
  EXPECT_EQ(r.app->toast_text, "SLOT IS EMPTY");
  EXPECT_TRUE(r.Drain().empty()) << "an empty slot leaves the transport alone";

  // A file that is not a project is found out before anything stops: the
  // music plays on.
  r.Tap(Button::Start);
  // Start only queues an event; a block has to be rendered before the engine takes it and playing
  // becomes true.
  r.RenderBlock();
  ASSERT_TRUE(r.engine().playing.load());
  ASSERT_TRUE(EnsureDirectory(r.base_dir + "/projects"));
  ASSERT_TRUE(WriteFileAtomic(r.app->SlotPath(7), "not a project\n"));
  EXPECT_FALSE(r.app->LoadSlot(7));
  EXPECT_EQ(r.app->toast_text, "SLOT IS NOT A PROJECT");
  EXPECT_EQ(r.project().bpm, 88.0f);
  EXPECT_TRUE(r.Drain().empty());
  // One more block gives the engine the chance to act on a stop, so playing still being true shows
  // that none was sent.
  r.RenderBlock();
  EXPECT_TRUE(r.engine().playing.load());
}

TEST(AppFiles, RecordingToggles) {
  AppRig r;
  r.app->ToggleRecording();
  EXPECT_EQ(r.app->toast_text, "RECORDING MIX TO WAV");
  ASSERT_TRUE(r.recorder->recording.load());
  r.app->ToggleRecording();
  EXPECT_FALSE(r.recorder->recording.load());
  const std::string& path = r.app->last_recording;
  // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
  // rest of the file name open.
  ASSERT_EQ(path.rfind(r.base_dir + "/recordings/TALVIREN_", 0), 0u);
  // The toast shows only what follows the last slash of the path.
  EXPECT_EQ(r.app->toast_text, "SAVED " + path.substr(path.rfind('/') + 1));
  EXPECT_TRUE(FileExists(path));

  AppRig blocked;
  // With a plain file of that name in the way, the folder cannot be made, and the recorder must
  // not be left marked as recording.
  std::ofstream(blocked.base_dir + "/recordings") << "a file where the folder should be";
  blocked.app->ToggleRecording();
  EXPECT_EQ(blocked.app->toast_text, "CANNOT WRITE RECORDINGS FOLDER");
  EXPECT_FALSE(blocked.recorder->recording.load());
}

}  // namespace
}  // namespace talv::testing
