#include "ui/app.h"
#include "ui/pages.h"
#include "ui/widgets.h"

namespace talv {

void App::LayoutRack() {
  for (int i = 0; i < 10; ++i) {
    Control c;
    c.x = 8.0f + 79.0f * (i % 5);
    c.y = i < 5 ? 34.0f : 164.0f;
    c.w = 74.0f;
    c.h = 124.0f;
    c.kind = ControlKind::RackTile;
    c.a = i;
    controls.push_back(c);
  }
  // The cursor always follows the highlighted tile.
  for (size_t i = 0; i < controls.size(); ++i)
    if (controls[i].a == rack_focus) cursor[static_cast<int>(Page::Rack)] = static_cast<int>(i);
}

void App::DrawRack(Canvas& canvas) {
  if (const Control* f = FocusedControl()) rack_focus = f->a;
  for (const Control& c : controls) {
    const Colour colour = VoiceColour(c.a);
    DrawPanel(canvas, colour, c.a == rack_focus, c.x, c.y, c.w, c.h);
    canvas.DrawText(FontFace::SemiBold, ChannelName(c.a), kColourText, kAlignCentre, 10.5f,
                    c.x + c.w * 0.5f, c.y + 86.0f);
  }
  DrawPanel(canvas, 0, false, 8.0f, 296.0f, 390.0f, 154.0f);
  DrawPanel(canvas, VoiceColour(rack_focus), true, 406.0f, 34.0f, 226.0f, 416.0f);
  if (const Control* f = FocusedControl()) DrawFocus(canvas, *f, kColourWhite);
}

}  // namespace talv
