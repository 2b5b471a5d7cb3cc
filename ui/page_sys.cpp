#include "ui/app.h"
#include "ui/pages.h"
#include "ui/widgets.h"

namespace talv {

namespace {

struct SysPlace {
  SysItem id;
  const char* label;
  float column;
  float y;
};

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

}  // namespace

const char* SysItemLabel(int id) {
  for (const SysPlace& s : kSysItems)
    if (static_cast<int>(s.id) == id) return s.label;
  return "";
}

void App::AddSysItem(SysItem id, float x, float y) {
  controls.push_back({x, y, 188.0f, 22.0f, ControlKind::SysItem, static_cast<int>(id), 0});
}

void App::LayoutSys() {
  for (const SysPlace& s : kSysItems) AddSysItem(s.id, s.column + 8.0f, s.y);
}

void App::DrawSys(Canvas& canvas) {
  DrawPanel(canvas, 0, false, 8.0f, 32.0f, 204.0f, 420.0f);
  DrawPanel(canvas, 0, false, 218.0f, 32.0f, 204.0f, 420.0f);
  DrawPanel(canvas, 0, false, 428.0f, 32.0f, 204.0f, 420.0f);
  for (const Control& c : controls) {
    canvas.FillRoundRect(kColourChip, c.x, c.y, c.w, c.h, 3.0f);
    canvas.DrawText(FontFace::SemiBold, SysItemLabel(c.a),
                    c.a == static_cast<int>(SysItem::Quit) ? kColourRed : kColourText, kAlignLeft,
                    10.5f, c.x + 8.0f, c.y + 4.0f);
  }
  if (const Control* f = FocusedControl()) DrawFocus(canvas, *f, kColourAccent);
}

}  // namespace talv
