/*
 * Builds the system page from one table: the layout turns its rows into controls, and the same
 * rows supply the label of each id. Drawing walks the control list, asks for the current value of
 * each item and paints it as a chip, so the layout has to run first. Around the chips come the
 * MIDI status, the recorder's file and counters, the credits and fixed help texts. The recorder
 * and the MIDI object may be null, and the page then draws without them.
 */
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "io/midi_io.h"
#include "io/wav_recorder.h"
#include "ui/app.h"
#include "ui/pages.h"
#include "ui/sys_values.h"
#include "ui/text_fit.h"
#include "ui/widgets.h"

namespace talv {

namespace {

constexpr FontFace kSemiBold = FontFace::SemiBold;
constexpr FontFace kMono = FontFace::Mono;

constexpr int kSysIdCount = 32;

struct SysPlace {
  SysItem id;
  const char* label;
  // Left edge of the panel that holds the item, not of the item itself: LayoutSys adds 8, so a
  // column of 218 gives a control at x 226.
  float column;
  float y;
};

// In the order the items join the control list.
constexpr SysPlace kSysItems[] = {
    {SysItem::Slot, "SLOT", 8, 58},
    {SysItem::LoadSlot, "LOAD SLOT", 8, 84},
    {SysItem::SaveSlot, "SAVE SLOT", 8, 110},
    {SysItem::NewProject, "NEW PROJECT", 8, 136},
    {SysItem::LoadDemo, "LOAD DEMO", 8, 162},
    {SysItem::Tempo, "TEMPO", 8, 188},
    {SysItem::Swing, "SWING", 8, 214},
    {SysItem::Master, "MASTER", 8, 240},
    {SysItem::RescanPorts, "RESCAN PORTS", 218, 84},
    {SysItem::Input, "INPUT", 218, 110},
    {SysItem::ClockIn, "CLOCK IN", 218, 136},
    {SysItem::ClockOut, "CLOCK OUT", 218, 162},
    {SysItem::NotesOut, "NOTES OUT", 218, 188},
    {SysItem::RecordWav, "RECORD WAV", 428, 58},
    {SysItem::Format, "FORMAT", 428, 84},
    {SysItem::Files, "FILES", 428, 110},
    {SysItem::AbButtons, "A/B BUTTONS", 428, 214},
    {SysItem::Quit, "QUIT", 428, 240},
};

// Starts every entry at an empty string, because a value-initialised array would hold null
// pointers and the labels are drawn as text. It runs at compile time, so an id of 32 or more in
// the table is an index out of range that stops the build; kSysIdCount has to grow with the ids.
constexpr std::array<const char*, kSysIdCount> MakeLabels() {
  std::array<const char*, kSysIdCount> labels{};
  for (const char*& l : labels) l = "";
  for (const SysPlace& s : kSysItems) labels[static_cast<int>(s.id)] = s.label;
  return labels;
}

constexpr std::array<const char*, kSysIdCount> kSysLabels = MakeLabels();

struct HelpLine {
  const char* text;
  float y;
};

constexpr HelpLine kMidiHelp[] = {
    {"CC16-31  PARAMS 1-16", 230},       {"CC102-109 PARAMS 17-24", 243},
    {"CC7 LEVEL  CC10 PAN", 256},        {"CC1 LFO1 DEPTH", 269},
    {"PITCH BEND +/-2 ST", 282},         {"CLOCK OUT 24 PPQN", 295},
    {"INPUT OMNI: NOTES PLAY THE", 316}, {"SELECTED VOICE (L2/R2).", 328},
};

constexpr HelpLine kButtonHelp[] = {
    {"SEL+B  QUICK SAVE", 272},          {"SEL+X  RECORD WAV", 285},
    {"SEL+A  LIVE SEQ RECORD", 298},     {"SEL+UP/DN  TEMPO", 311},
    {"SEL+Y  PANIC / CLEAR LOCKS", 324}, {"MENU  THIS PAGE", 337},
};

constexpr const char* kCredits[] = {
    "SOUND: VORNEL, TESMAR, KALVO,",  "DURNIG, ORLUN, FENDRA, HOLMET",
    "AND ZEBRUN VOICES; MESVIK",      "TEXTURES AND SEND REVERB.",
    "TYPE: CHAKRA PETCH AND",         "SHARE TECH MONO.",
    "EVERY SOUND MADE LIVE ON DEVICE.",
};

constexpr size_t kStatusChars = 26;
constexpr size_t kFileNameChars = 30;
// Inside a panel's edges, and the lines left under the credits.
constexpr float kPanelTextWidth = 188.0f;
// The last of the seven credits sits at y 381 and the red heading at 400, so the reason lines fall
// at 413, 426 and 439. A fourth would start at 452, the bottom edge of the panel.
constexpr size_t kAudioFailureLines = 3;

void DrawLines(Canvas& canvas, const HelpLine* lines, int count, float x) {
  for (int i = 0; i < count; ++i)
    canvas.DrawText(kMono, lines[i].text, kColourKnobTrack, kAlignLeft, 8.5f, x, lines[i].y);
}

}  // namespace

const char* SysItemLabel(int id) {
  // The id is checked before the lookup, so a negative one, or 32 and above, gives an empty label
  // instead of a read outside the table.
  return id >= 0 && id < kSysIdCount ? kSysLabels[id] : "";
}

void App::AddSysItem(SysItem id, float x, float y) {
  // The width is that of a 204 wide panel less 8 on each side. The id travels in the control's a,
  // where DrawSys finds it again.
  controls.push_back({x, y, 188.0f, 22.0f, ControlKind::SysItem, static_cast<int>(id), 0});
}

void App::LayoutSys() {
  for (const SysPlace& s : kSysItems) AddSysItem(s.id, s.column + 8.0f, s.y);
}

void App::DrawSys(Canvas& canvas) {
  // Loaded once, so the red value, the file name and the bottom line agree within a frame. True
  // also implies that recorder is not null, which the later uses rely on.
  const bool recording = recorder && recorder->recording.load();

  DrawPanel(canvas, 0, false, 8.0f, 32.0f, 204.0f, 420.0f);
  DrawPanel(canvas, 0, false, 218.0f, 32.0f, 204.0f, 420.0f);
  DrawPanel(canvas, 0, false, 428.0f, 32.0f, 204.0f, 420.0f);
  canvas.DrawText(kSemiBold, "PROJECT", kColourText, kAlignLeft, 13.0f, 16.0f, 38.0f);
  canvas.DrawText(kSemiBold, "MIDI", kColourText, kAlignLeft, 13.0f, 226.0f, 38.0f);
  canvas.DrawText(kSemiBold, "RECORD", kColourText, kAlignLeft, 13.0f, 436.0f, 38.0f);
  canvas.DrawText(kSemiBold, "SYSTEM", kColourText, kAlignLeft, 13.0f, 436.0f, 190.0f);

  // There is no test of the control's kind: the list is taken to hold only what LayoutSys put
  // there.
  for (const Control& c : controls) {
    canvas.FillRoundRect(kColourChip, c.x, c.y, c.w, c.h, 3.0f);
    const std::string value = SysItemValue(*this, c.a);
    if (!value.empty()) {
      canvas.DrawText(kMono, SysItemLabel(c.a), kColourDim, kAlignLeft, 9.5f, c.x + 8.0f,
                      c.y + 5.0f);
      const bool red = recording && c.a == static_cast<int>(SysItem::RecordWav);
      canvas.DrawText(kSemiBold, value, red ? kColourRed : kColourText, kAlignRight, 10.5f,
                      c.x + c.w - 8.0f, c.y + 4.0f);
    } else {
      const bool is_quit = c.a == static_cast<int>(SysItem::Quit);
      canvas.DrawText(kSemiBold, SysItemLabel(c.a), is_quit ? kColourRed : kColourText, kAlignLeft,
                      10.5f, c.x + 8.0f, c.y + 4.0f);
    }
  }

  // MIDI ports and help.
  const bool ports = midi && midi->device_count.load() > 0;
  const std::string status = midi ? midi->StatusText() : std::string("NO MIDI DEVICE");
  canvas.DrawText(kMono, "PORTS:", kColourDim, kAlignLeft, 8.5f, 226.0f, 62.0f);
  canvas.DrawText(kMono, status.substr(0, kStatusChars), ports ? kColourGreen : kColourDim,
                  kAlignLeft, 8.5f, 262.0f, 62.0f);
  DrawLines(canvas, kMidiHelp, static_cast<int>(std::size(kMidiHelp)), 226.0f);

  // Recorder.
  canvas.DrawText(kMono, "FOLDER: recordings/", kColourDim, kAlignLeft, 8.5f, 436.0f, 140.0f);
  const std::string& shown = recording ? recorder->path : last_recording;
  if (!shown.empty())
    canvas.DrawText(kMono, ShortFileName(shown, kFileNameChars), kColourText, kAlignLeft, 8.5f,
                    436.0f, 154.0f);
  // While a recording runs, this line shows its length and dropped blocks: frames divided by kRate
  // are seconds, so half of kRate reads 0.5 S. Otherwise it gives the reason for the last stop,
  // and stays blank when there is no recorder or RecordStopText returns null.
  if (recording) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f S  DROPS %d",
                  static_cast<double>(recorder->frames_written.load()) / WavRecorder::kRate,
                  recorder->dropped_blocks.load());
    canvas.DrawText(kMono, text, kColourRed, kAlignLeft, 8.5f, 436.0f, 168.0f);
  } else if (const char* why = recorder ? RecordStopText(recorder->stopped_by.load()) : nullptr) {
    canvas.DrawText(kMono, std::string("STOPPED: ") + why, kColourRed, kAlignLeft, 8.5f, 436.0f,
                    168.0f);
  }

  // System.
  canvas.DrawText(kMono, "TALVIREN 1.0", kColourAccent, kAlignLeft, 8.5f, 436.0f, 290.0f);
  for (size_t i = 0; i < std::size(kCredits); ++i)
    canvas.DrawText(kMono, kCredits[i], kColourKnobTrack, kAlignLeft, 8.5f, 436.0f,
                    303.0f + 13.0f * static_cast<float>(i));
  // Why there is no sound, for as long as there is none: the toast that
  // said so is gone after two seconds.
  if (no_audio_device) {
    canvas.DrawText(kMono, "NO AUDIO DEVICE - RUNS SILENT", kColourRed, kAlignLeft, 8.5f, 436.0f,
                    400.0f);
    const std::vector<std::string> why =
        WrapText(canvas, kMono, 8.5f, audio_failure, kPanelTextWidth, kAudioFailureLines);
    for (size_t i = 0; i < why.size(); ++i)
      canvas.DrawText(kMono, why[i], kColourDim, kAlignLeft, 8.5f, 436.0f,
                      413.0f + 13.0f * static_cast<float>(i));
  }

  DrawLines(canvas, kButtonHelp, static_cast<int>(std::size(kButtonHelp)), 16.0f);

  // Drawn last, so that the focus mark lies over the chip it belongs to.
  if (const Control* f = FocusedControl()) DrawFocus(canvas, *f, kColourAccent);
}

}  // namespace talv
