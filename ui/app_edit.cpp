/*
 * Turns presses and value changes on screen controls into edits of the project, the settings and
 * the engine. Click, PressX, PressY and AdjustValue switch on the control's kind and read its a
 * and b as indices, then write the field themselves or hand over to a helper such as
 * AdjustLfoField. Other threads may read the same fields, so single values go through Load and
 * Store, while replacing the whole project sends Stop and holds project_mutex. Clearing a track,
 * loading, starting anew and quitting first open a dialog through OpenConfirm, whose callback runs
 * a Confirm method.
 */
#include <cmath>
#include <mutex>

#include "core/audio_engine.h"
#include "core/fx_params.h"
#include "core/relaxed.h"
#include "dsp/clamp.h"
#include "io/midi_io.h"
#include "ui/app.h"

namespace talv {

namespace {

int ClampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
using dsp::Clamp;
// The % operator keeps the sign of v, so a negative remainder is lifted by n: Mod(-1, 15) gives
// 14. n must be positive.
int Mod(int v, int n) {
  const int r = v % n;
  return r < 0 ? r + n : r;
}

// Spreads the choices evenly over 0..1: index 2 of 5 gives 0.5. With fewer than two choices the
// division would be by zero, so the value is 0.
float ChoiceValue(int index, int count) {
  return count < 2 ? 0.0f : static_cast<float>(index) / static_cast<float>(count - 1);
}

// The next label of a choice, wrapping from the last to the first.
float NextChoice(float value, int count) {
  if (count < 2) return 0.0f;
  return ChoiceValue((ChoiceIndex(value, count) + 1) % count, count);
}

// Drum lane mask stepped within 1..15 with wrap-around.
int StepMask(int mask, int delta) { return Mod(delta + (mask & 15) + 14, 15) + 1; }

// Copies field by field, so a concurrent reader may see a mix of old and new fields. A field added
// to Step has to be added here too, or copy, paste and clear would leave it behind.
void CopyStep(Step& dst, const Step& src) {
  Store(dst.on, Load(src.on));
  Store(dst.note, Load(src.note));
  Store(dst.velocity, Load(src.velocity));
  Store(dst.length, Load(src.length));
  Store(dst.probability, Load(src.probability));
  Store(dst.ratchet, Load(src.ratchet));
  Store(dst.micro, Load(src.micro));
  for (int i = 0; i < kMaxVoiceParams; ++i) Store(dst.locks[i], Load(src.locks[i]));
}

// Word by word: the audio thread may be reading (or live-recording into) the
// track while it is replaced.
void CopyTrack(Track& dst, const Track& src) {
  Store(dst.length, Load(src.length));
  Store(dst.speed, Load(src.speed));
  // Steps beyond the track's length are copied as well, so they are there if the length is raised
  // later.
  for (int s = 0; s < kMaxSteps; ++s) CopyStep(dst.steps[s], src.steps[s]);
}

// Returns nullptr for an effect or index out of range. The order granular, echo, reverb must match
// the arrays in FxValue, or a value would be stepped by another effect's rules.
const ParamDescriptor* FxDescriptor(int effect, int index) {
  static constexpr int kCounts[3] = {kGranularParamCount, kEchoParamCount, kReverbParamCount};
  if (effect < 0 || effect > 2 || index < 0 || index >= kCounts[effect]) return nullptr;
  const ParamDescriptor* tables[3] = {GranularParamTable(), TapeEchoParamTable(),
                                      ReverbParamTable()};
  return &tables[effect][index];
}

// Leaves the range check to FxDescriptor, so a caller that already holds a non-null descriptor for
// the same pair can use the result without a second test.
float* FxValue(Project* p, int effect, int index) {
  if (!FxDescriptor(effect, index)) return nullptr;
  float* arrays[3] = {p->fx.granular, p->fx.echo, p->fx.reverb};
  return &arrays[effect][index];
}

// Indexed by the bit number in a drum step's lane mask: bit 0 sounds note 36, bit 2 sounds note
// 42.
constexpr int kDrumLaneNotes[4] = {36, 38, 42, 45};

// Flips an on/off setting the audio and MIDI threads read.
void Toggle(int& setting) { Store(setting, Load(setting) ? 0 : 1); }

}  // namespace

// Moves a normalized 0..1 value by delta steps whose size depends on the parameter's kind. It
// works on a plain float: callers Load the shared field into a local, step that and Store the
// result.
float StepParamValue(const ParamDescriptor& d, float& value, int delta, bool coarse) {
  float v = value;
  switch (d.kind) {
    case ParamKind::Choice: {
      const int n = d.choice_count;
      if (n < 2) {
        v = 0.0f;
        break;
      }
      // Long lists move four entries at a time when coarse. Unlike NextChoice, the index stops at
      // both ends.
      const int step = coarse && n > 8 ? 4 : 1;
      v = ChoiceValue(ClampInt(ChoiceIndex(v, n) + delta * step, 0, n - 1), n);
      break;
    }
    case ParamKind::Semitones:
      // The range spans 48 semitones, so a coarse step of 0.25 is 12 of them, an octave.
      v = Clamp(v + delta * (coarse ? 0.25f : 1.0f / 48.0f), 0.0f, 1.0f);
      // Snaps to whole semitones, so a value between two of them lands on the grid: 0.51 plus 1/48
      // is 25.48 semitones, which becomes 25/48.
      v = std::floor(v * 48.0f + 0.5f) / 48.0f;
      break;
    case ParamKind::Cents:
      v = Clamp(v + delta * (coarse ? 0.1f : 0.01f), 0.0f, 1.0f);
      break;
    case ParamKind::SignedSteps:
      // Eight steps cover the whole range, and coarse makes no difference.
      v = Clamp(v + delta * 0.125f, 0.0f, 1.0f);
      break;
    default:
      v = Clamp(v + delta * (coarse ? 0.05f : 0.01f), 0.0f, 1.0f);
      break;
  }
  value = v;
  return v;
}

bool App::IsDrum(int voice) const {
  return voice >= 0 && voice < kVoiceCount && engine->engine(voice)->IsDrumKit();
}

void App::StartAudition(int voice, int note) {
  // A second audition while one sounds (two Y sources) must not leave the
  // first note hanging.
  AuditionOff();
  // These fields may change only after AuditionOff, because until then they describe the note
  // still sounding.
  audition_voice = voice;
  audition_note = note;
  audition_on = true;
  PushEvent(static_cast<int>(EngineEventType::NoteOn), voice, note, 110);
}

// While live recording and playback are both on, also writes a changed parameter into the step the
// voice's track is playing, as a lock. In other cases it does nothing, so callers need no check of
// their own.
void App::RecordLiveLock(int voice, int param, float value) {
  if (param < 0 || param >= kMaxVoiceParams) return;
  if (!engine->live_record.load() || !engine->playing.load()) return;
  Track* t = EditedTrack(voice);
  if (!t) return;
  const int pos = engine->track_step[voice].load();
  // The playing position comes from the engine and may be negative, or past the end of a track
  // that was just shortened; such a position records nothing.
  if (pos >= 0 && pos < static_cast<int>(Load(t->length)) && pos < kMaxSteps)
    Store(t->steps[pos].locks[param], MakeLock(value));
}

// Handles the main press: it opens pages, cycles choices, flips switches and starts actions.
// Parameters that are not of the Choice kind ignore it and are changed through AdjustValue.
void App::Click(const Control& c) {
  switch (c.kind) {
    case ControlKind::RackTile:
      rack_focus = ClampInt(c.a, 0, 9);
      if (c.a >= 0 && c.a < kVoiceCount) {
        SelectVoice(c.a);
        SetPage(static_cast<int>(Page::Voice));
      } else {
        // Tile 8 leads to the mixer page; the other tiles outside the voices lead to the effects
        // page.
        SetPage(static_cast<int>(c.a == 8 ? Page::Mix : Page::Fx));
      }
      break;
    case ControlKind::Param: {
      if (c.a < 0 || c.a >= engine->VoiceParamCount(selected_voice)) break;
      const ParamDescriptor* d = engine->GetParamDescriptor(selected_voice, c.a);
      if (!d || d->kind != ParamKind::Choice || c.a >= kMaxVoiceParams) break;
      float& field = project->voices[selected_voice].params[c.a];
      const float v = NextChoice(Load(field), d->choice_count);
      Store(field, v);
      RecordLiveLock(selected_voice, c.a, v);
      break;
    }
    case ControlKind::LfoField:
      // These four fields step through distinct values, so a press moves them on by one. Rate,
      // depth and phase are left to AdjustValue.
      if (c.b == kLfoFieldShape || c.b == kLfoFieldSync || c.b == kLfoFieldDestination ||
          c.b == kLfoFieldTrig)
        AdjustLfoField(c.a, c.b, 1, false);
      break;
    case ControlKind::Step: {
      Track* t = EditedTrack(c.a);
      // c.b is the column within a page of 16 steps: column 3 on page 2 is step 35.
      const int s = c.b + 16 * step_page;
      if (!t || s < 0 || s >= kMaxSteps) break;
      Step& step = t->steps[s];
      const bool on = Load(step.on) == 0;
      // A drum step's note is a mask of four lanes. Zero selects no lane and a value such as 60
      // lies outside the mask, so either becomes 1, the first lane, before the step is switched
      // on.
      if (on && IsDrum(c.a)) {
        const int note = Load(step.note);
        if (note < 1 || note > 15) Store(step.note, 1);
      }
      Store(step.on, on ? 1 : 0);
      break;
    }
    case ControlKind::TrackAction:
      switch (c.a) {
        case kTrackLiveRec:
          engine->live_record.store(!engine->live_record.load());
          break;
        case kTrackClear:
          OpenConfirm("CLEAR TRACK " + std::to_string(selected_voice + 1) + "?",
                      [this] { ConfirmClearTrack(); });
          break;
        case kTrackCopy:
          if (Track* t = EditedTrack(selected_voice)) {
            // The clipboard holds its own copy, so later edits of the source track do not change
            // what is pasted.
            CopyTrack(clipboard, *t);
            clipboard_valid = true;
            ShowToast("TRACK COPIED");
          }
          break;
        case kTrackPaste:
          // Before the first copy the clipboard holds no track of the user's, and pasting it would
          // overwrite the selected one.
          if (!clipboard_valid) {
            ShowToast("CLIPBOARD EMPTY");
          } else if (Track* t = EditedTrack(selected_voice)) {
            CopyTrack(*t, clipboard);
            ShowToast("TRACK PASTED");
          }
          break;
        default:
          break;
      }
      break;
    case ControlKind::PatternSlot:
      // The pattern is not switched here; the request goes to the engine as an event.
      if (c.a >= 0 && c.a < kPatternCount)
        PushEvent(static_cast<int>(EngineEventType::SelectPattern), 0, c.a, 0);
      break;
    case ControlKind::MixerCell:
      // Cells 5 and 6 are the mute and solo switches. The other cells hold levels, which
      // AdjustMixerCell changes.
      if (c.a >= 0 && c.a < kVoiceCount && (c.b == 5 || c.b == 6)) {
        uint8_t& flag = c.b == 5 ? project->mixer[c.a].mute : project->mixer[c.a].solo;
        Store(flag, Load(flag) ? 0 : 1);
      }
      break;
    case ControlKind::FxParam: {
      const ParamDescriptor* d = FxDescriptor(c.a, c.b);
      if (!d || d->kind != ParamKind::Choice) break;
      float* field = FxValue(project, c.a, c.b);
      Store(*field, NextChoice(Load(*field), d->choice_count));
      break;
    }
    case ControlKind::SysItem:
      ClickSysItem(c.a);
      break;
    case ControlKind::LockRow: {
      // The first kStepFieldCount rows of the overlay are step fields and the parameters follow,
      // so row kStepFieldCount + 2 is parameter 2. A negative p is a step field, which a press
      // leaves alone.
      const int p = c.a - kStepFieldCount;
      if (p < 0 || p >= engine->VoiceParamCount(lock_voice) || p >= kMaxVoiceParams) break;
      const ParamDescriptor* d = engine->GetParamDescriptor(lock_voice, p);
      Step* step = CurrentStep();
      if (!d || d->kind != ParamKind::Choice || !step) break;
      const int n = d->choice_count;
      // A list with fewer than two choices keeps lock 0, which also avoids dividing by n - 1 = 0.
      ParamLock lock = 0;
      if (n >= 2) {
        const ParamLock old = Load(step->locks[p]);
        // A step without a lock starts from the voice's own value, so the first press moves on
        // from the current setting.
        const float from =
            old == kNoLock ? Load(project->voices[lock_voice].params[p]) : LockValue(old);
        const int next = (ChoiceIndex(from, n) + 1) % n;
        // Maps the index onto 0..65534 in integers: with 3 choices, index 1 gives 32767 and index
        // 2 gives 65534.
        lock = static_cast<ParamLock>(next * 65534 / (n - 1));
      }
      Store(step->locks[p], lock);
      break;
    }
    case ControlKind::StepField:
      break;
  }
}

void App::ClickSysItem(int id) {
  switch (static_cast<SysItem>(id)) {
    case SysItem::LoadSlot: {
      // A slot that cannot be loaded says so at once, before any warning
      // about the changes a load would lose.
      std::string text, why;
      // The text read here serves only as a test. LoadSlot reads and checks the file again once
      // the load is confirmed.
      if (!ReadSlot(current_slot, &text, &why))
        ShowToast(why);
      else
        OpenConfirm("LOAD SLOT " + std::to_string(current_slot + 1) + "? UNSAVED CHANGES ARE LOST",
                    [this] { ConfirmLoadSlot(); });
      break;
    }
    case SysItem::SaveSlot:
      SaveSlot(current_slot);
      break;
    case SysItem::NewProject:
      OpenConfirm("START A NEW EMPTY PROJECT?", [this] { ConfirmNewProject(); });
      break;
    case SysItem::LoadDemo:
      OpenConfirm("LOAD THE DEMO GROOVE?", [this] { ConfirmLoadDemo(); });
      break;
    case SysItem::RescanPorts:
      // midi may be null. The request is a flag; no port is scanned within this call.
      if (midi) midi->rescan.store(true);
      ShowToast("SCANNING MIDI PORTS");
      break;
    case SysItem::Input:
      Toggle(settings->midi_in_mode);
      break;
    case SysItem::ClockIn:
      Toggle(settings->midi_clock_in);
      break;
    case SysItem::ClockOut:
      Toggle(settings->midi_clock_out);
      break;
    case SysItem::NotesOut:
      Toggle(settings->midi_notes_out);
      break;
    case SysItem::RecordWav:
      ToggleRecording();
      break;
    case SysItem::Format:
      Store(settings->record_bits, Load(settings->record_bits) == 24 ? 16 : 24);
      break;
    case SysItem::Files:
      Toggle(settings->record_stems);
      break;
    case SysItem::AbButtons:
      Toggle(settings->swap_ab);
      break;
    case SysItem::Quit:
      OpenConfirm("QUIT TALVIREN? (PROJECT IS AUTOSAVED)", [this] { ConfirmQuit(); });
      break;
    // Slot, tempo, swing and master have no press action; AdjustSysItem changes them.
    default:
      break;
  }
}

// Chooses an LFO for parameter p in two passes: first one that already targets p, then the first
// that is free, meaning it has no target or zero depth. With targets 3, -1, 7, -1 and p = 7 the
// third LFO is chosen, not the free second one, so repeated presses do not tie up more LFOs.
void App::AssignLfo(int p) {
  const int v = selected_voice;
  LfoSettings* lfos = project->voices[v].lfos;
  int chosen = -1;
  for (int k = 0; k < kLfoCount && chosen < 0; ++k)
    if (Load(lfos[k].target) == p) chosen = k;
  if (chosen < 0) {
    for (int k = 0; k < kLfoCount && chosen < 0; ++k)
      if (Load(lfos[k].target) == -1 || Load(lfos[k].depth) == 0.0f) chosen = k;
    if (chosen < 0) {
      ShowToast("ALL 4 LFOS IN USE");
      return;
    }
  }
  LfoSettings& lfo = lfos[chosen];
  if (Load(lfo.target) != p) {
    Store(lfo.target, p);
    // With zero depth the new assignment would have no effect, so it starts at 0.3. A depth that
    // is already set is kept.
    if (Load(lfo.depth) == 0.0f) Store(lfo.depth, 0.3f);
    const ParamDescriptor* d = engine->GetParamDescriptor(v, p);
    ShowToast("LFO " + std::to_string(chosen + 1) + " -> " + (d ? d->name : ""));
  }
  // Puts the cursor on the depth field of the chosen LFO, ready for adjusting. If the page has no
  // such control, the cursor stays where it is.
  const int i = FindControl(ControlKind::LfoField, chosen, kLfoFieldDepth);
  if (i >= 0) cursor[page] = i;
}

void App::PressX(Control& c) {
  switch (c.kind) {
    case ControlKind::RackTile:
    case ControlKind::MixerCell:
      // Rack tiles and mixer columns beyond the voices have no mute, so they are passed over. In
      // the mixer, the press mutes the voice from whichever cell of its column is selected.
      if (c.a >= 0 && c.a < kVoiceCount) {
        uint8_t& mute = project->mixer[c.a].mute;
        Store(mute, Load(mute) ? 0 : 1);
      }
      break;
    case ControlKind::Param:
      if (c.a >= 0 && c.a < engine->VoiceParamCount(selected_voice)) AssignLfo(c.a);
      break;
    case ControlKind::LfoField: {
      if (c.a < 0 || c.a >= kLfoCount) break;
      LfoSettings& lfo = project->voices[selected_voice].lfos[c.a];
      Store(lfo.shape, 0);
      Store(lfo.sync, 0);
      Store(lfo.retrigger, 0);
      // Without a target the LFO counts as free again for AssignLfo.
      Store(lfo.target, -1);
      Store(lfo.rate, 0.35f);
      Store(lfo.depth, 0.0f);
      Store(lfo.phase, 0.0f);
      ShowToast("LFO " + std::to_string(c.a + 1) + " RESET");
      break;
    }
    case ControlKind::Step:
      lock_overlay_open = true;
      // The clamp matters beyond this call: the LockRow code indexes project->voices with
      // lock_voice and does not check it again.
      lock_voice = ClampInt(c.a, 0, kVoiceCount - 1);
      lock_step = ClampInt(c.b + 16 * step_page, 0, kMaxSteps - 1);
      lock_cursor = 0;
      lock_scroll = 0;
      // Comes last, after the overlay's voice, step, cursor and scroll have been set.
      RebuildControls();
      break;
    default:
      break;
  }
}

// Clears the lock when the cursor is on a lock row; on other controls it auditions a note. Rack
// tiles and steps sound their own voice, the rest the selected one.
void App::PressY(Control& c) {
  if (c.kind == ControlKind::LockRow) {
    const int p = c.a - kStepFieldCount;
    if (p < 0 || p >= kMaxVoiceParams) return;
    if (Step* step = CurrentStep()) {
      Store(step->locks[p], kNoLock);
      ShowToast("LOCK CLEARED");
    }
    return;
  }
  int voice = selected_voice;
  if (c.kind == ControlKind::RackTile && c.a >= 0 && c.a < kVoiceCount) voice = c.a;
  if (c.kind == ControlKind::Step && c.a >= 0 && c.a < kVoiceCount) voice = c.a;
  const bool drum = IsDrum(voice);
  int note = drum ? 36 : 60;
  if (c.kind == ControlKind::Step) {
    Track* t = EditedTrack(voice);
    const int s = c.b + 16 * step_page;
    if (t && s >= 0 && s < kMaxSteps) {
      const int stored = Load(t->steps[s].note);
      if (!drum) {
        note = stored;
      } else {
        // The lowest lane in the mask is the one heard: mask 6 has bits 1 and 2 set and plays note
        // 38. An empty mask keeps the default 36.
        for (int lane = 0; lane < 4; ++lane)
          if (stored & (1 << lane)) {
            note = kDrumLaneNotes[lane];
            break;
          }
      }
    }
  }
  StartAudition(voice, note);
}

void App::AdjustStepField(Step& step, int field, int delta, bool coarse, bool drum) {
  switch (field) {
    case kStepFieldNote:
      // A drum mask wraps and ignores coarse: 15 plus 1 gives 1, and 1 minus 1 gives 15. A melodic
      // note stops at 0 and 127, and coarse moves it by an octave.
      if (drum)
        Store(step.note, StepMask(Load(step.note), delta));
      else
        Store(step.note, ClampInt(Load(step.note) + delta * (coarse ? 12 : 1), 0, 127));
      break;
    case kStepFieldVelocity:
      // The lower limit is 1 because in MIDI a note-on with velocity 0 means note-off.
      Store(step.velocity, ClampInt(Load(step.velocity) + delta * (coarse ? 10 : 1), 1, 127));
      break;
    case kStepFieldLength:
      Store(step.length, ClampInt(Load(step.length) + delta * (coarse ? 4 : 1), 1, 64));
      break;
    case kStepFieldProbability:
      Store(step.probability,
            ClampInt(Load(step.probability) + delta * (coarse ? 10 : 1), 0, 100));
      break;
    case kStepFieldRatchet:
      Store(step.ratchet, ClampInt(Load(step.ratchet) + delta, 1, 4));
      break;
    case kStepFieldMicro:
      Store(step.micro, ClampInt(Load(step.micro) + delta, -11, 11));
      break;
    default:
      break;
  }
}

void App::AdjustLfoField(int k, int field, int delta, bool coarse) {
  if (k < 0 || k >= kLfoCount) return;
  const int v = selected_voice;
  LfoSettings& lfo = project->voices[v].lfos[k];
  switch (field) {
    case kLfoFieldShape:
      Store(lfo.shape, Mod(Load(lfo.shape) + delta + kLfoShapeCount, kLfoShapeCount));
      break;
    case kLfoFieldRate: {
      // With sync on, twelve steps cover the range, coarse or not: 0.5 moves to about 0.583.
      const float step = Load(lfo.sync) ? 1.0f / 12.0f : (coarse ? 0.05f : 0.01f);
      Store(lfo.rate, Clamp(Load(lfo.rate) + delta * step, 0.0f, 1.0f));
      break;
    }
    case kLfoFieldSync:
      // Flips whatever the sign of delta, as the trigger field does, so the fixed delta of 1 from
      // Click can switch it both on and off.
      Store(lfo.sync, Load(lfo.sync) ? 0 : 1);
      break;
    case kLfoFieldDepth:
      Store(lfo.depth, Clamp(Load(lfo.depth) + delta * (coarse ? 0.1f : 0.01f), -1.0f, 1.0f));
      break;
    case kLfoFieldDestination: {
      // Destinations form a ring of n + 10 positions: 0 is none, 1 to n + 7 are targets 0 to n +
      // 6, then pitch and amp. With n = 20, target 26 sits at position 27; stepping up gives pitch
      // at 28, amp at 29, then none again. Both conversions below must agree with this layout.
      const int n = engine->engine(v)->ParamCount();
      const int count = n + 10;
      const int t = Load(lfo.target);
      // A stored target that fits none of the ranges counts as none.
      int pos = 0;
      if (t >= 0 && t <= n + 6)
        pos = t + 1;
      else if (t == kLfoTargetPitch)
        pos = n + 8;
      else if (t == kLfoTargetAmp)
        pos = n + 9;
      pos = Mod(pos + delta * (coarse ? 4 : 1) + count, count);
      int target = -1;
      if (pos >= 1 && pos <= n + 7)
        target = pos - 1;
      else if (pos == n + 8)
        target = kLfoTargetPitch;
      else if (pos == n + 9)
        target = kLfoTargetAmp;
      Store(lfo.target, target);
      break;
    }
    case kLfoFieldTrig:
      Store(lfo.retrigger, Load(lfo.retrigger) ? 0 : 1);
      break;
    case kLfoFieldPhase: {
      const float p = Load(lfo.phase) + delta * (coarse ? 0.125f : 0.01f);
      // Phase is cyclic, so the whole part is dropped: 0.95 plus 0.125 gives 0.075, and 0 minus
      // 0.01 gives 0.99. A value that is not finite would stay so, and is set to 0.
      Store(lfo.phase, std::isfinite(p) ? p - std::floor(p) : 0.0f);
      break;
    }
    default:
      break;
  }
}

void App::AdjustMixerCell(int column, int cell, int delta, bool coarse) {
  const float step = delta * (coarse ? 0.05f : 0.01f);
  auto nudge = [step](float& f) { Store(f, Clamp(Load(f) + step, 0.0f, 1.0f)); };
  if (column >= 0 && column < kVoiceCount) {
    MixerStrip& m = project->mixer[column];
    switch (cell) {
      case 0: nudge(m.pan); break;
      case 1: nudge(m.send_a); break;
      case 2: nudge(m.send_b); break;
      case 3: nudge(m.send_c); break;
      case 4: nudge(m.level); break;
      // Mute and solo follow the direction, up for on and down for off, so repeating the same move
      // does not flip them back.
      case 5: Store(m.mute, delta > 0 ? 1 : 0); break;
      case 6: Store(m.solo, delta > 0 ? 1 : 0); break;
      default: break;
    }
  } else if (column == 8) {
    // Column 8 holds the effect returns and, in cell 3, the master level.
    if (cell >= 0 && cell < kReturnCount)
      nudge(project->fx.returns[cell]);
    else if (cell == 3)
      nudge(project->master);
  }
}

void App::AdjustSysItem(int id, int delta, bool coarse) {
  // Switches take their state from the direction here, while ClickSysItem flips them.
  const int on = delta > 0 ? 1 : 0;
  switch (static_cast<SysItem>(id)) {
    case SysItem::Slot:
      current_slot = ClampInt(current_slot + delta, 0, kPatternCount - 1);
      break;
    case SysItem::Tempo:
      // Tempo and swing can also be changed from the track actions in AdjustValue. The limits
      // there and here must stay the same, since both write the same project fields.
      Store(project->bpm,
            Clamp(Load(project->bpm) + delta * (coarse ? 10.0f : 1.0f), 30.0f, 300.0f));
      break;
    case SysItem::Swing:
      Store(project->swing, Clamp(Load(project->swing) + 0.01f * delta, 0.5f, 0.75f));
      break;
    case SysItem::Master:
      Store(project->master,
            Clamp(Load(project->master) + delta * (coarse ? 0.05f : 0.01f), 0.0f, 1.0f));
      break;
    case SysItem::Input: Store(settings->midi_in_mode, on); break;
    case SysItem::ClockIn: Store(settings->midi_clock_in, on); break;
    case SysItem::ClockOut: Store(settings->midi_clock_out, on); break;
    case SysItem::NotesOut: Store(settings->midi_notes_out, on); break;
    case SysItem::Files: Store(settings->record_stems, on); break;
    case SysItem::AbButtons: Store(settings->swap_ab, on); break;
    case SysItem::Format: Store(settings->record_bits, delta > 0 ? 24 : 16); break;
    default: break;
  }
}

void App::AdjustValue(Control& c, int delta, bool coarse) {
  switch (c.kind) {
    case ControlKind::Param: {
      const int v = selected_voice;
      if (c.a < 0 || c.a >= engine->VoiceParamCount(v)) break;
      const ParamDescriptor* d = engine->GetParamDescriptor(v, c.a);
      if (!d || c.a < 0 || c.a >= kMaxVoiceParams) break;
      float& field = project->voices[v].params[c.a];
      // Stepping a local copy means readers of the shared field see the old or the finished value,
      // not an unclamped one in between.
      float value = Load(field);
      StepParamValue(*d, value, delta, coarse);
      Store(field, value);
      RecordLiveLock(v, c.a, value);
      break;
    }
    case ControlKind::LfoField:
      AdjustLfoField(c.a, c.b, delta, coarse);
      break;
    case ControlKind::Step: {
      Track* t = EditedTrack(c.a);
      const int s = c.b + 16 * step_page;
      if (!t || s < 0 || s >= kMaxSteps) break;
      Step& step = t->steps[s];
      // Must be read before the step is switched on below. A drum step that was off counts from
      // mask 0, so one step up selects lane mask 1 instead of continuing from the old mask.
      const bool was_on = Load(step.on) != 0;
      if (IsDrum(c.a))
        Store(step.note, StepMask(was_on ? Load(step.note) : 0, delta));
      else
        Store(step.note, ClampInt(Load(step.note) + delta * (coarse ? 12 : 1), 0, 127));
      Store(step.on, 1);
      break;
    }
    case ControlKind::StepField:
      if (Step* step = CurrentStep())
        AdjustStepField(*step, c.a, delta, coarse,
                        IsDrum(lock_overlay_open ? lock_voice : selected_voice));
      break;
    case ControlKind::TrackAction: {
      Track* t = EditedTrack(selected_voice);
      if (!t) break;
      switch (c.a) {
        case kTrackLength: {
          const int len = ClampInt(Load(t->length) + delta * (coarse ? 16 : 1), 1, 64);
          Store(t->length, len);
          // Shortening a track can remove the page on show: from 17 steps to 16, page 1 no longer
          // exists and (16 - 1) / 16 gives page 0.
          if (step_page > (len - 1) / 16) step_page = (len - 1) / 16;
          break;
        }
        case kTrackSpeed:
          Store(t->speed, ClampInt(Load(t->speed) + delta, 0, 4));
          break;
        case kTrackBpm:
          Store(project->bpm,
                Clamp(Load(project->bpm) + delta * (coarse ? 10.0f : 1.0f), 30.0f, 300.0f));
          break;
        case kTrackSwing:
          Store(project->swing, Clamp(Load(project->swing) + 0.01f * delta, 0.5f, 0.75f));
          break;
        case kTrackLiveRec:
          engine->live_record.store(delta > 0);
          break;
        default:
          break;
      }
      break;
    }
    case ControlKind::MixerCell:
      AdjustMixerCell(c.a, c.b, delta, coarse);
      break;
    case ControlKind::FxParam: {
      const ParamDescriptor* d = FxDescriptor(c.a, c.b);
      if (!d) break;
      float* field = FxValue(project, c.a, c.b);
      float value = Load(*field);
      StepParamValue(*d, value, delta, coarse);
      Store(*field, value);
      break;
    }
    case ControlKind::SysItem:
      AdjustSysItem(c.a, delta, coarse);
      break;
    case ControlKind::LockRow: {
      Step* step = CurrentStep();
      if (!step) break;
      if (c.a < kStepFieldCount) {
        AdjustStepField(*step, c.a, delta, coarse, IsDrum(lock_voice));
        break;
      }
      const int p = c.a - kStepFieldCount;
      if (p >= engine->VoiceParamCount(lock_voice) || p >= kMaxVoiceParams) break;
      const ParamDescriptor* d = engine->GetParamDescriptor(lock_voice, p);
      if (!d) break;
      const ParamLock old = Load(step->locks[p]);
      // An unlocked step starts from the voice's value. The result is stored as a lock even if the
      // value could not move, as at 1.0 going up, and the voice's own setting stays as it was.
      float value = old == kNoLock ? Load(project->voices[lock_voice].params[p]) : LockValue(old);
      StepParamValue(*d, value, delta, coarse);
      Store(step->locks[p], MakeLock(value));
      break;
    }
    case ControlKind::RackTile:
    case ControlKind::PatternSlot:
      break;
  }
}

void App::ConfirmClearTrack() {
  if (Track* t = EditedTrack(selected_voice)) {
    // A default Step serves as the blank. The track's length and speed are kept, and steps past
    // the length are cleared too.
    const Step blank;
    for (Step& s : t->steps) CopyStep(s, blank);
  }
  ShowToast("TRACK CLEARED");
}

void App::ConfirmLoadSlot() { LoadSlot(current_slot); }

void App::ConfirmNewProject() {
  PushEvent(static_cast<int>(EngineEventType::Stop), 0, 0, 0);
  {
    // Single edits do without this mutex, but replacing the project as a whole needs it. The inner
    // scope releases it before the toast.
    std::lock_guard<std::mutex> lock(engine->project_mutex);
    project->Reset(engine->rack());
  }
  ShowToast("NEW PROJECT");
}

void App::ConfirmLoadDemo() {
  PushEvent(static_cast<int>(EngineEventType::Stop), 0, 0, 0);
  {
    std::lock_guard<std::mutex> lock(engine->project_mutex);
    project->LoadDemo(engine->rack());
  }
  ShowToast("DEMO LOADED");
}

void App::ConfirmQuit() {
  // Written now, while the player can still act on a failure: free space or
  // save to a slot elsewhere, or quit knowing what is lost.
  const std::string failure = WriteQuitFiles();
  // An empty text means both files were written. Otherwise the player decides: QUIT ANYWAY leaves
  // without another attempt here, while STAY keeps the program running.
  if (failure.empty())
    quit = true;
  else
    OpenConfirm(failure, [this] { quit = true; }, "QUIT ANYWAY", "STAY");
}

}  // namespace talv
