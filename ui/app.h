#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/param_descriptor.h"
#include "core/project.h"
#include "ui/canvas.h"

namespace talv {

class AudioEngine;
class MidiIo;
class WavRecorder;

enum class Button : int { Up, Down, Left, Right, A, B, X, Y, L1, R1, L2, R2, Select, Start, Menu };
constexpr int kButtonCount = 15;

enum class Page : int { Rack, Voice, Seq, Mix, Fx, Sys };
constexpr int kPageCount = 6;
extern const char* const kPageTabs[kPageCount];

enum class ControlKind : int {
  RackTile = 1,
  Param,
  LfoField,
  Step,
  StepField,
  TrackAction,
  PatternSlot,
  MixerCell,
  FxParam,
  SysItem,
  LockRow,
};

// `b` of an LfoField.
enum LfoFieldId : int {
  kLfoFieldShape,
  kLfoFieldRate,
  kLfoFieldSync,
  kLfoFieldDepth,
  kLfoFieldDestination,
  kLfoFieldTrig,
  kLfoFieldPhase,
};

// `a` of a StepField, and the first six LockRow rows.
enum StepFieldId : int {
  kStepFieldNote,
  kStepFieldVelocity,
  kStepFieldLength,
  kStepFieldProbability,
  kStepFieldRatchet,
  kStepFieldMicro,
  kStepFieldCount,
};

// `a` of a TrackAction.
enum TrackActionId : int {
  kTrackLength,
  kTrackSpeed,
  kTrackBpm,
  kTrackSwing,
  kTrackLiveRec,
  kTrackClear,
  kTrackCopy,
  kTrackPaste,
};

// `a` of a SysItem control.
enum class SysItem : int {
  Slot = 0,
  LoadSlot = 1,
  SaveSlot = 2,
  NewProject = 3,
  LoadDemo = 4,
  Tempo = 5,
  Swing = 6,
  Master = 7,
  RescanPorts = 10,
  Input = 11,
  ClockIn = 12,
  ClockOut = 13,
  NotesOut = 14,
  RecordWav = 20,
  Format = 21,
  Files = 22,
  AbButtons = 30,
  Quit = 31,
};

// One focusable item, in the 640x480 logical space.
struct Control {
  float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
  ControlKind kind = ControlKind::RackTile;
  int a = 0;
  int b = 0;
};

// Steps the stored value of a parameter by its kind; returns the new value.
float StepParamValue(const ParamDescriptor& d, float& value, int delta, bool coarse);

// The application controller: turns button edges into edits of the project
// and the settings and into commands for the audio engine. Main thread only.
class App {
 public:
  App(Project* project, Settings* settings, AudioEngine* engine, WavRecorder* recorder,
      MidiIo* midi, const std::string& base_dir);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Buttons and frames (app_state.cpp).
  void OnButton(int code, int pressed);
  void OnButton(Button button, bool pressed) {
    OnButton(static_cast<int>(button), pressed ? 1 : 0);
  }
  void Update(float dt);
  void SetPage(int page);
  void SelectVoice(int voice);
  void RebuildControls();
  Control* FocusedControl();
  void MoveCursor(int dx, int dy);
  int EditedPattern() const;
  Track* EditedTrack(int track);
  Step* CurrentStep();
  Colour VoiceColour(int channel) const;
  const char* ChannelName(int channel) const;
  void ShowToast(const std::string& text);

  // Activation and editing (app_edit.cpp).
  void Click(const Control& c);
  void PressX(Control& c);
  void PressY(Control& c);
  void AdjustValue(Control& c, int delta, bool coarse);
  void RecordLiveLock(int voice, int param, float value);
  void ConfirmClearTrack();
  void ConfirmLoadSlot();
  void ConfirmNewProject();
  void ConfirmLoadDemo();
  void ConfirmQuit();

  // Files and recording (app_persistence.cpp).
  std::string SlotPath(int slot) const;
  void SaveSlot(int slot);
  // The slot's project text; false, with what the player is told, when it
  // holds nothing a load could take.
  bool ReadSlot(int slot, std::string* text, std::string* why) const;
  bool LoadSlot(int slot);
  void LoadStartup();
  // Writes the autosave and the settings; the failure as the player is told
  // it ("AUTOSAVE FAILED - CARD FULL", a line for each file that failed),
  // empty when both were written. Each failure is also logged on standard
  // error.
  std::string WriteQuitFiles();
  // The quit that did not come through the interface (a signal, the window
  // closed): the files are written, a failure only logged.
  void SaveOnQuit();
  void OpenConfirm(const std::string& text, std::function<void()> action,
                   const char* confirm = "CONFIRM", const char* cancel = "CANCEL");
  void ToggleRecording();

  // Frame and widgets (widgets.cpp).
  void Draw(Canvas& canvas);
  // Whether a frame drawn now on the canvas (bound as for the last one) could
  // look different from the last frame drawn: the ornaments moved, or the
  // frame, sketched without a pixel, has another picture key.
  bool PictureChanged(Canvas& canvas);
  void DrawPanel(Canvas& canvas, Colour outline, bool focused, float x, float y, float w,
                 float h);
  float DrawChip(Canvas& canvas, const std::string& text, Colour fill, Colour text_colour,
                 float x, float y, float size);
  void DrawFocus(Canvas& canvas, const Control& c, Colour colour);
  void DrawKnob(Canvas& canvas, const ParamDescriptor& d, Colour colour, bool locked, float cx,
                float cy, float radius, float value, float live_value);
  void DrawStatusBar(Canvas& canvas);
  void DrawHintBar(Canvas& canvas);
  void DrawConfirm(Canvas& canvas);
  void DrawToast(Canvas& canvas);

  // Pages: one layout builder and one drawer each (page_*.cpp).
  void LayoutRack();
  void DrawRack(Canvas& canvas);
  void LayoutVoice();
  void DrawVoice(Canvas& canvas);
  void LayoutSeq();
  void DrawSeq(Canvas& canvas);
  void LayoutLocks();
  void DrawLocks(Canvas& canvas);
  void LayoutMix();
  void DrawMix(Canvas& canvas);
  void LayoutFx();
  void DrawFx(Canvas& canvas);
  void LayoutSys();
  void AddSysItem(SysItem id, float x, float y);
  void DrawSys(Canvas& canvas);

  Project* project;
  Settings* settings;
  AudioEngine* engine;
  WavRecorder* recorder;
  MidiIo* midi;
  std::string base_dir;

  int page = static_cast<int>(Page::Rack);
  int cursor[kPageCount] = {};
  int rack_focus = 0;
  std::vector<Control> controls;
  int selected_voice = 0;
  int step_page = 0;
  bool seq_visited = false;
  bool lock_overlay_open = false;
  float scope_gain = 1.0f;
  int lock_cursor = 0;
  int lock_scroll = 0;
  int lock_voice = 0;
  int lock_step = 0;
  int seq_detail_step = 0;
  Track clipboard;
  bool clipboard_valid = false;
  bool held[kButtonCount] = {};
  float repeat_timer[kButtonCount] = {};
  bool a_consumed = false;
  bool audition_on = false;
  int audition_note = 60;
  int audition_voice = 0;
  int current_slot = 0;
  std::string toast_text;
  float toast_timer = 0.0f;
  float time = 0.0f;
  // The clock of the ornaments (the focus ring's pulse, the module glyphs, the
  // emblem's arc, the grain picture). It runs while the player is about and
  // the transport plays, and comes to rest on the ring's brightest moment
  // once the interface is left alone, so that nothing moves on an untouched
  // screen and no frame needs drawing.
  float motion_time = kMotionRest;
  // Seconds the ornaments keep moving; every button edge, MIDI message and
  // played frame fills it up again.
  float lively_left = 0.0f;
  // The load the status bar shows: the audio engine's highest over the last
  // whole second. Read every frame the figure would flicker between
  // neighbours several times a second, and ask for a frame each time.
  float shown_load = 0.0f;
  bool quit = false;
  std::string dialog_text;
  std::function<void()> dialog_action;
  // What A and B do in the open dialog, as its button line and the hint bar say.
  std::string dialog_confirm = "CONFIRM";
  std::string dialog_cancel = "CANCEL";
  std::string last_recording;
  // No audio device plays: the SYS page says so while the program keeps time
  // without sound, with why in SDL's words (which may be empty).
  bool no_audio_device = false;
  std::string audio_failure;
  // A recording this interface started and has not seen end: when it ends
  // on its own (card full, size limit) the next Update says so.
  bool watching_recording = false;
  // The logical code each physical button's press went to, so that its
  // release lands on the same code even when the A/B layout changed meanwhile.
  int pressed_as[kButtonCount];

  static constexpr float kLivelySeconds = 5.0f;
  // The focus ring is brightest where sin(6 t) = 1: at pi/12 + k pi/3.
  static constexpr float kMotionRest = 0.2617994f;
  static constexpr float kPulsePeriod = 1.0471976f;

 private:
  void DrawFrame(Canvas& canvas);
  void AdvanceMotion(float dt);
  void PressPlain(int code, bool& acted);
  void PressCombination(int code, bool& acted);
  void AuditionOff();
  void StartAudition(int voice, int note);
  void PushEvent(int type, int voice, int a, int b);
  int& ActiveCursor();
  int FindControl(ControlKind kind, int a, int b) const;
  void AssignLfo(int param);
  void AdjustStepField(Step& step, int field, int delta, bool coarse, bool drum);
  void AdjustLfoField(int lfo, int field, int delta, bool coarse);
  void AdjustMixerCell(int column, int cell, int delta, bool coarse);
  void AdjustSysItem(int id, int delta, bool coarse);
  void ClickSysItem(int id);
  bool IsDrum(int voice) const;

  // Where the resting ornaments stop, once they begin to slow; negative
  // while they run.
  float motion_stop_ = -1.0f;
  float load_peak_ = 0.0f;
  float load_clock_ = 0.0f;
  uint64_t drawn_key_ = 0;
  float drawn_motion_ = 0.0f;
  bool drawn_ = false;
  // The tempo chip's text, made again only when the tempo or the clock
  // source changes: every frame and sketch shows it.
  float tempo_text_bpm_ = -1.0f;
  bool tempo_text_ext_ = false;
  char tempo_text_[48] = "";
};

}  // namespace talv
