#include "ui/app.h"
#include "ui/pages.h"
#include "ui/widgets.h"

namespace talv {

void App::LayoutMix() {
  struct Cell {
    float dx, y, w, h;
  };
  static constexpr Cell kCells[7] = {{6, 62, 48, 32},  {6, 100, 48, 34}, {6, 138, 48, 34},
                                     {6, 176, 48, 34}, {6, 216, 48, 168}, {4, 392, 25, 22},
                                     {31, 392, 25, 22}};
  for (int i = 0; i < kVoiceCount; ++i) {
    const float left = 8.0f + 64.0f * i;
    for (int b = 0; b < 7; ++b)
      controls.push_back({left + kCells[b].dx, kCells[b].y, kCells[b].w, kCells[b].h,
                          ControlKind::MixerCell, i, b});
  }
  controls.push_back({530.0f, 62.0f, 94.0f, 40.0f, ControlKind::MixerCell, 8, 0});
  controls.push_back({530.0f, 108.0f, 94.0f, 40.0f, ControlKind::MixerCell, 8, 1});
  controls.push_back({530.0f, 154.0f, 94.0f, 40.0f, ControlKind::MixerCell, 8, 2});
  controls.push_back({530.0f, 216.0f, 94.0f, 168.0f, ControlKind::MixerCell, 8, 3});
}

void App::DrawMix(Canvas& canvas) {
  for (int i = 0; i < kVoiceCount; ++i)
    DrawPanel(canvas, i == selected_voice ? VoiceColour(i) : 0, false, 8.0f + 64.0f * i, 32.0f,
              60.0f, 420.0f);
  DrawPanel(canvas, kColourMixer, false, 524.0f, 32.0f, 108.0f, 420.0f);
  DrawControlCells(canvas, controls);
  if (const Control* f = FocusedControl()) DrawFocus(canvas, *f, VoiceColour(f->a));
}

}  // namespace talv
