/*
 * Turns button events and frame time into changes of the interface's state, and passes note,
 * transport and voice changes on to the audio engine. OnButton translates the physical code,
 * records what is held and sends the press to an open dialog, a Select combination or the plain
 * actions; Update repeats held directions through that same path. The controls are a list rebuilt
 * for the current page or the lock overlay, and the cursors are indices into it, so a change of
 * page, overlay or step page is followed by a rebuild before the focus is looked up. Sequencer
 * edits reach the project through EditedPattern and EditedTrack.
 */
#include <cmath>

#include "core/audio_engine.h"
#include "core/relaxed.h"
#include "dsp/clamp.h"
#include "io/wav_recorder.h"
#include "ui/app.h"

namespace talv {

const char* const kPageTabs[kPageCount] = {"RACK", "VOICE", "SEQ", "MIX", "FX", "SYS"};

namespace {

constexpr int kCode(Button b) { return static_cast<int>(b); }
constexpr int kA = kCode(Button::A);
constexpr int kB = kCode(Button::B);
constexpr int kSelect = kCode(Button::Select);

// The remainder of a negative number is negative or zero in C++, hence the correction: Wrap(-1, 8)
// gives 7 and Wrap(8, 8) gives 0. n must be above zero.
int Wrap(int v, int n) {
  const int r = v % n;
  return r < 0 ? r + n : r;
}

}  // namespace

App::App(Project* project_in, Settings* settings_in, AudioEngine* engine_in,
         WavRecorder* recorder_in, MidiIo* midi_in, const std::string& base_dir_in)
    : project(project_in),
      settings(settings_in),
      engine(engine_in),
      recorder(recorder_in),
      midi(midi_in),
      base_dir(base_dir_in) {
  // -1 means that no press is recorded for that physical button; OnButton then falls back to the
  // current mapping on release.
  for (int& p : pressed_as) p = -1;
}

App::~App() = default;

// Voice, a and b are narrowed to eight bits, so callers must keep them within 0..255 or they wrap.
void App::PushEvent(int type, int voice, int a, int b) {
  EngineEvent e{static_cast<EngineEventType>(type), static_cast<uint8_t>(voice),
                static_cast<uint8_t>(a), static_cast<uint8_t>(b), 0};
  engine->events.Push(e);
}

// A new toast replaces the current one and restarts its 2.2 seconds, which Update counts down.
void App::ShowToast(const std::string& text) {
  toast_text = text;
  toast_timer = 2.2f;
}

// The note-off goes to the voice and note remembered for the audition, not to the current
// selection, which may have moved since. Calling it with nothing sounding does nothing, so SetPage
// can do so on each page change.
void App::AuditionOff() {
  if (!audition_on) return;
  PushEvent(static_cast<int>(EngineEventType::NoteOff), audition_voice, audition_note, 0);
  audition_on = false;
}

// Takes physical codes and works in logical ones, with A and B exchanged when the setting asks for
// it. Most buttons act on the press, but a plain A acts on release, because holding it turns the
// directions into value changes.
void App::OnButton(int code, int pressed) {
  if (code < 0 || code >= kButtonCount) return;
  lively_left = kLivelySeconds;
  const bool swap = settings->swap_ab != 0;
  auto map = [swap](int c) { return swap && (c == kA || c == kB) ? (c == kA ? kB : kA) : c; };

  if (!pressed) {
    // The release uses the meaning the press had. If the swap setting changes while A is down,
    // mapping afresh would clear B instead and leave A held.
    const int logical = pressed_as[code] >= 0 ? pressed_as[code] : map(code);
    pressed_as[code] = -1;
    held[logical] = false;
    if (logical == kA) {
      if (!a_consumed && dialog_text.empty()) {
        RebuildControls();
        if (Control* f = FocusedControl()) {
          // FocusedControl points into the controls list, which any rebuild clears, so the handler
          // gets a copy that outlives it.
          const Control c = *f;
          Click(c);
        }
      }
    } else if (logical == kCode(Button::Y)) {
      AuditionOff();
    }
    return;
  }

  const int logical = map(code);
  pressed_as[code] = logical;
  held[logical] = true;
  // The negative start is the delay before repeating: 0.32 s plus one interval of 0.085 s puts the
  // first repeat about 0.405 s after the press, or 0.365 s with A held.
  repeat_timer[logical] = -0.32f;
  RebuildControls();

  bool acted = false;
  if (!dialog_text.empty()) {
    if (logical == kB) {
      dialog_text.clear();
      acted = true;
    } else if (logical == kA) {
      // Marks A as used so that its release does not also click the control behind the dialog. The
      // action is copied and the text cleared before it runs, which lets the action open another
      // dialog without having it wiped here.
      a_consumed = true;
      std::function<void()> action = dialog_action;
      dialog_text.clear();
      if (action) action();
    }
  } else if (logical == kSelect) {
    return;
  } else if (held[kSelect]) {
    PressCombination(logical, acted);
  } else {
    PressPlain(logical, acted);
  }
  // A button that did something while A is held uses up the pending A
  // activation: releasing A must not fire on whatever is focused now.
  if (acted && logical != kA && held[kA]) a_consumed = true;
}

// Actions for a button pressed while Select is held. Setting acted lets OnButton cancel a pending
// A click; the A case sets a_consumed itself, since OnButton leaves A out of that rule.
void App::PressCombination(int code, bool& acted) {
  switch (static_cast<Button>(code)) {
    case Button::Up:
    case Button::Down: {
      const float bpm = Load(project->bpm) + (code == kCode(Button::Up) ? 1.0f : -1.0f);
      Store(project->bpm, dsp::Clamp(bpm, 30.0f, 300.0f));
      acted = true;
      break;
    }
    case Button::A: {
      a_consumed = true;
      const bool on = !engine->live_record.load();
      engine->live_record.store(on);
      ShowToast(on ? "LIVE REC ARMED" : "LIVE REC OFF");
      break;
    }
    case Button::B:
      SaveSlot(current_slot);
      acted = true;
      break;
    case Button::X:
      ToggleRecording();
      acted = true;
      break;
    case Button::Y: {
      Control* f = FocusedControl();
      if (page == static_cast<int>(Page::Seq) && f && f->kind == ControlKind::Step) {
        // The focused column counts within the visible sixteen steps: column 3 on step page 2 is
        // step 35.
        const int s = f->b + 16 * step_page;
        if (Track* t = EditedTrack(f->a); t && s >= 0 && s < kMaxSteps)
          for (ParamLock& lock : t->steps[s].locks) Store(lock, kNoLock);
        ShowToast("STEP LOCKS CLEARED");
      } else {
        PushEvent(static_cast<int>(EngineEventType::AllNotesOff), 0, 0, 0);
        ShowToast("ALL NOTES OFF");
      }
      acted = true;
      break;
    }
    case Button::L1:
      SelectVoice(selected_voice - 1);
      acted = true;
      break;
    case Button::R1:
      SelectVoice(selected_voice + 1);
      acted = true;
      break;
    default:
      break;
  }
}

// Actions for a button pressed without Select. The plain A press only arms the click; it fires on
// release unless something sets a_consumed in between.
void App::PressPlain(int code, bool& acted) {
  const bool overlay = lock_overlay_open;
  switch (static_cast<Button>(code)) {
    case Button::A:
      a_consumed = false;
      break;
    case Button::B:
      if (overlay) {
        lock_overlay_open = false;
        RebuildControls();
        acted = true;
      } else if (page != static_cast<int>(Page::Rack)) {
        SetPage(static_cast<int>(Page::Rack));
        acted = true;
      }
      break;
    case Button::X:
    case Button::Y:
      if (Control* f = FocusedControl()) {
        Control c = *f;
        if (code == kCode(Button::X))
          PressX(c);
        else
          PressY(c);
        acted = true;
      }
      break;
    case Button::L1:
    case Button::R1:
      if (!overlay) {
        // Adding 5 modulo six pages is one step back, so page 0 goes to page 5. The 5 has to
        // follow the page count if that changes.
        SetPage(Wrap(page + (code == kCode(Button::L1) ? 5 : 1), kPageCount));
        acted = true;
      }
      break;
    case Button::L2:
      SelectVoice(selected_voice - 1);
      acted = true;
      break;
    case Button::R2:
      SelectVoice(selected_voice + 1);
      acted = true;
      break;
    case Button::Start:
      PushEvent(static_cast<int>(EngineEventType::TogglePlay), 0, 0, 0);
      acted = true;
      break;
    case Button::Menu:
      SetPage(static_cast<int>(page == static_cast<int>(Page::Sys) ? Page::Rack : Page::Sys));
      acted = true;
      break;
    case Button::Up:
    case Button::Down:
    case Button::Left:
    case Button::Right: {
      // Both tables are indexed by the button code itself, so Up, Down, Left and Right must stay
      // codes 0 to 3 in that order. The repeat loop in Update relies on the same range.
      static constexpr int kDx[4] = {0, 0, -1, 1};
      static constexpr int kDy[4] = {-1, 1, 0, 0};
      if (!held[kA]) {
        MoveCursor(kDx[code], kDy[code]);
        acted = true;
      } else if (Control* f = FocusedControl()) {
        Control c = *f;
        // With A held, Up and Right raise the value and Down and Left lower it; the horizontal
        // pair asks for coarse steps.
        const int delta = code == kCode(Button::Up) || code == kCode(Button::Right) ? 1 : -1;
        const bool coarse = code == kCode(Button::Left) || code == kCode(Button::Right);
        AdjustValue(c, delta, coarse);
        a_consumed = true;
      }
      break;
    }
    default:
      break;
  }
}

void App::Update(float dt) {
  // Written as a negated comparison so that NaN becomes zero along with negative times; a NaN
  // would otherwise stick in every clock it is added to.
  if (!(dt >= 0.0f)) dt = 0.0f;
  if (watching_recording && recorder && !recorder->recording.load()) {
    watching_recording = false;
    last_recording = recorder->path;
    if (const char* why = RecordStopText(recorder->stopped_by.load()))
      ShowToast(std::string("RECORDING STOPPED - ") + why);
  }
  if (toast_timer > 0.0f) toast_timer -= dt;
  time += dt;
  const float interval = held[kA] ? 0.045f : 0.085f;
  for (int d = 0; d < 4; ++d) {
    if (!held[d]) continue;
    repeat_timer[d] += dt;
    // OnButton resets the timer to the initial delay, so the remainder is saved and put back to
    // hold the repeat rate. With the timer at 0.2 and an interval of 0.085, two repeats fire and
    // 0.03 carries over.
    while (held[d] && repeat_timer[d] >= interval) {
      repeat_timer[d] -= interval;
      const float keep = repeat_timer[d];
      OnButton(d, 1);
      repeat_timer[d] = keep;
    }
  }
  if (engine->playing.load() || engine->midi_activity.load() > 0) lively_left = kLivelySeconds;
  AdvanceMotion(dt);
  // The displayed load is the highest value seen in about one second, so short spikes stay
  // readable. The fmod drops whole seconds after a long frame: a clock of 2.3 publishes once and
  // continues from 0.3.
  load_peak_ = std::fmax(load_peak_, engine->cpu_load.load());
  load_clock_ += dt;
  if (load_clock_ >= 1.0f) {
    shown_load = load_peak_;
    load_peak_ = 0.0f;
    load_clock_ = std::fmod(load_clock_, 1.0f);
  }
}

// Runs the animation clock freely while lively_left lasts, then lets it run on to a resting point
// and stop. That point is the first kMotionRest plus a whole number of periods not before the
// current time: with a rest of 0.5 and a period of 2, a clock at 3.1 would stop at 4.5. A
// motion_stop_ below zero means none is chosen yet.
void App::AdvanceMotion(float dt) {
  if (lively_left > 0.0f) {
    lively_left -= dt;
    motion_time += dt;
    motion_stop_ = -1.0f;
    return;
  }
  // Left alone: on to the ring's next brightest moment, and still there.
  if (motion_stop_ < 0.0f)
    motion_stop_ =
        kMotionRest + kPulsePeriod * std::ceil((motion_time - kMotionRest) / kPulsePeriod);
  motion_time = std::fmin(motion_time + dt, motion_stop_);
}

// An audition is ended before the page changes, and a page number out of range falls back to the
// rack. The overlay is closed before the rebuild, which would otherwise lay out the locks.
void App::SetPage(int p) {
  AuditionOff();
  page = p < 0 || p >= kPageCount ? static_cast<int>(Page::Rack) : p;
  lock_overlay_open = false;
  RebuildControls();
}

void App::RebuildControls() {
  controls.clear();
  if (lock_overlay_open) {
    LayoutLocks();
    return;
  }
  switch (static_cast<Page>(page)) {
    case Page::Rack: LayoutRack(); break;
    case Page::Voice: LayoutVoice(); break;
    case Page::Seq: LayoutSeq(); break;
    case Page::Mix: LayoutMix(); break;
    case Page::Fx: LayoutFx(); break;
    case Page::Sys: LayoutSys(); break;
  }
}

int& App::ActiveCursor() { return lock_overlay_open ? lock_cursor : cursor[page]; }

// Pulls the stored cursor into range as a side effect, since a rebuild may have shortened the
// list. The pointer is valid only until the next rebuild, and null when there are no controls.
Control* App::FocusedControl() {
  if (controls.empty()) return nullptr;
  int& c = ActiveCursor();
  const int n = static_cast<int>(controls.size());
  if (c < 0) c = 0;
  if (c >= n) c = n - 1;
  return &controls[c];
}

int App::FindControl(ControlKind kind, int a, int b) const {
  for (size_t i = 0; i < controls.size(); ++i)
    if (controls[i].kind == kind && controls[i].a == a && controls[i].b == b)
      return static_cast<int>(i);
  return -1;
}

// Wraps past either end. On the sequencer page the cursor follows to the new voice's row in the
// same column, or to column 0 when no step was focused.
void App::SelectVoice(int v) {
  selected_voice = Wrap(v, kVoiceCount);
  engine->selected_voice.store(selected_voice);
  rack_focus = selected_voice;
  if (page != static_cast<int>(Page::Seq)) return;
  RebuildControls();
  const Control* f = FocusedControl();
  const int column = f && f->kind == ControlKind::Step ? f->b : 0;
  const int i = FindControl(ControlKind::Step, selected_voice, column);
  if (i >= 0) cursor[page] = i;
}

void App::MoveCursor(int dx, int dy) {
  if (controls.empty()) return;
  const Control* f = FocusedControl();
  int& active = ActiveCursor();
  const bool seq_grid =
      !lock_overlay_open && page == static_cast<int>(Page::Seq) && f->kind == ControlKind::Step;
  if (seq_grid && dx != 0) {
    const int track = f->a, column = f->b;
    const Track* t = EditedTrack(track);
    // Rounds up to whole pages of sixteen: a length of 16 gives one page, 17 gives two.
    const int pages = (static_cast<int>(Load(t->length)) + 15) / 16;
    // Moving off the side of the grid turns the step page and enters at the opposite column of the
    // same track, so the cursor travels through the pattern in step order.
    if (dx < 0 && column == 0 && step_page > 0) {
      --step_page;
      RebuildControls();
      const int i = FindControl(ControlKind::Step, track, 15);
      if (i >= 0) cursor[page] = i;
      return;
    }
    if (dx > 0 && column == 15 && step_page + 1 < pages) {
      ++step_page;
      RebuildControls();
      const int i = FindControl(ControlKind::Step, track, 0);
      if (i >= 0) cursor[page] = i;
      return;
    }
  }

  const float cx = f->x + f->w * 0.5f, cy = f->y + f->h * 0.5f;
  float best = 1e9f;
  int winner = -1;
  for (size_t i = 0; i < controls.size(); ++i) {
    if (static_cast<int>(i) == active) continue;
    const Control& k = controls[i];
    const float kx = k.x + k.w * 0.5f, ky = k.y + k.h * 0.5f;
    float along, across, overlap;
    if (dx != 0) {
      along = (kx - cx) * static_cast<float>(dx);
      overlap = std::fmin(f->y + f->h, k.y + k.h) - std::fmax(f->y, k.y);
      across = std::fabs(ky - cy);
    } else {
      along = (ky - cy) * static_cast<float>(dy);
      overlap = std::fmin(f->x + f->w, k.x + k.w) - std::fmax(f->x, k.x);
      across = std::fabs(kx - cx);
    }
    if (along <= 2.0f) continue;
    // The lowest score wins. Controls that overlap the focused one across the direction of travel
    // are favoured: one 40 ahead and 10 off centre scores 46, while one without overlap 20 ahead
    // and 30 off scores 125.
    const float score = overlap > 0.0f ? along + 0.6f * across : along + 30.0f + 2.5f * across;
    if (score < best) {
      best = score;
      winner = static_cast<int>(i);
    }
  }
  // With nothing in that direction the cursor stays put; it does not wrap.
  if (winner < 0) return;
  active = winner;
  const Control& w = controls[winner];
  if (!lock_overlay_open && page == static_cast<int>(Page::Seq) && w.kind == ControlKind::Step) {
    selected_voice = w.a;
    engine->selected_voice.store(selected_voice);
  } else if (page == static_cast<int>(Page::Rack) && w.kind == ControlKind::RackTile) {
    rack_focus = w.a;
  }
}

// A queued pattern takes precedence over the playing one, so edits go to what is about to be
// heard. Negative means none is queued, and an index out of range falls back to pattern 0.
int App::EditedPattern() const {
  const int q = engine->queued_pattern.load();
  const int p = q >= 0 ? q : engine->current_pattern.load();
  return p < 0 || p >= kPatternCount ? 0 : p;
}

// The pattern is looked up on each call, so two calls can return different tracks when the engine
// changes pattern between them. Keep the pointer for one edit only.
Track* App::EditedTrack(int track) {
  if (track < 0 || track >= kVoiceCount) return nullptr;
  return &project->patterns[EditedPattern()].tracks[track];
}

// Picks the step from the lock overlay first, then from a focused grid step, then from
// seq_detail_step on the selected voice. Null when the track or step is out of range.
Step* App::CurrentStep() {
  if (lock_overlay_open) {
    Track* t = EditedTrack(lock_voice);
    return t && lock_step >= 0 && lock_step < kMaxSteps ? &t->steps[lock_step] : nullptr;
  }
  if (const Control* f = FocusedControl(); f && f->kind == ControlKind::Step) {
    Track* t = EditedTrack(f->a);
    const int s = f->b + 16 * step_page;
    return t && s >= 0 && s < kMaxSteps ? &t->steps[s] : nullptr;
  }
  Track* t = EditedTrack(selected_voice);
  const int s = seq_detail_step;
  return t && s >= 0 && s < kMaxSteps ? &t->steps[s] : nullptr;
}

Colour App::VoiceColour(int channel) const {
  if (channel >= 0 && channel < kVoiceCount)
    return engine->engine(channel)->ColourAndTag().first | 0xFF000000u;
  return channel == 8 ? 0xFFE8EDF7u : 0xFFFF7AD9u;
}

const char* App::ChannelName(int channel) const {
  if (channel >= 0 && channel < kVoiceCount) return engine->engine(channel)->DisplayName();
  return channel == 8 ? "MIXER" : "FX RACK";
}

}  // namespace talv
