/*
 * Turns the app's present state into the short value texts of the system page and cuts a path down
 * to its file name. SysItemValue reads the project, settings and recorder afresh on each call, so
 * the texts follow a change at the next draw.
 */
#include "ui/sys_values.h"

#include <cstdio>

#include "core/relaxed.h"
#include "io/file_util.h"
#include "io/wav_recorder.h"
#include "ui/value_text.h"

namespace talv {

namespace {

const char* OnOff(int setting) { return Load(setting) != 0 ? "ON" : "OFF"; }

}  // namespace

std::string SysItemValue(App& app, int id) {
  const Settings& s = *app.settings;
  char text[48];
  switch (static_cast<SysItem>(id)) {
    case SysItem::Slot:
      // Slots count from 0 inside and from 1 on screen, so slot 0 without a file reads "01
      // (EMPTY)". The disk is asked on each call.
      std::snprintf(text, sizeof text, "%02d%s", app.current_slot + 1,
                    FileExists(app.SlotPath(app.current_slot)) ? "" : " (EMPTY)");
      return text;
    case SysItem::Tempo:
      std::snprintf(text, sizeof text, "%.0f",
                    static_cast<double>(PlayedTempo(Load(app.project->bpm))));
      return text;
    case SysItem::Swing:
      return PercentText(Load(app.project->swing)) + "%";
    case SysItem::Master:
      return PercentText(Load(app.project->master));
    case SysItem::Input:
      return Load(s.midi_in_mode) == 1 ? "CH1-8>V1-8" : "OMNI>SEL";
    case SysItem::ClockIn:
      return OnOff(s.midi_clock_in);
    case SysItem::ClockOut:
      return OnOff(s.midi_clock_out);
    case SysItem::NotesOut:
      return OnOff(s.midi_notes_out);
    case SysItem::RecordWav:
      // Names what pressing the item would do, not the state; with no recorder it reads "START".
      return app.recorder && app.recorder->recording.load() ? "STOP" : "START";
    case SysItem::Format:
      return std::to_string(Load(s.record_bits)) + "-BIT";
    case SysItem::Files:
      return Load(s.record_stems) != 0 ? "MIX+8 STEMS" : "MIX ONLY";
    case SysItem::AbButtons:
      return Load(s.swap_ab) != 0 ? "SWAPPED" : "NORMAL";
    default:
      return "";
  }
}

std::string ShortFileName(const std::string& path, size_t limit) {
  // A path without a slash is taken whole, and one that ends in a slash gives an empty name.
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.substr(0, limit);
}

}  // namespace talv
