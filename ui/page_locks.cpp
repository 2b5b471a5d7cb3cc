#include "core/audio_engine.h"
#include "ui/app.h"
#include "ui/pages.h"
#include "ui/widgets.h"

namespace talv {

void App::LayoutLocks() {
  const int rows = engine->engine(lock_voice)->ParamCount() + 13;
  for (int i = 0; i < rows; ++i)
    controls.push_back({100.0f, 84.0f + 22.0f * i, 440.0f, 20.0f, ControlKind::LockRow, i, 0});
}

void App::DrawLocks(Canvas& canvas) {
  const Colour c = VoiceColour(lock_voice);
  canvas.FillRect(kColourBackground, 0.0f, 27.0f, 640.0f, 429.0f, 0.7f);
  DrawPanel(canvas, c, true, 90.0f, 40.0f, 460.0f, 410.0f);

  const Control* f = FocusedControl();
  const int focused = f ? f->a : 0;
  if (focused < lock_scroll) lock_scroll = focused;
  if (focused >= lock_scroll + 16) lock_scroll = focused - 15;

  canvas.PushClip(92.0f, 76.0f, 456.0f, 356.0f);
  const int count = static_cast<int>(controls.size());
  for (int r = lock_scroll; r < lock_scroll + 16 && r < count; ++r) {
    const float y = 80.0f + 22.0f * (r - lock_scroll);
    if (f && r == focused) {
      canvas.FillRoundRect(ScaleColour(c, 0.3f), 100.0f, y, 440.0f, 20.0f, 3.0f);
      canvas.StrokeRoundRect(c, 100.0f, y, 440.0f, 20.0f, 3.0f,
                             held[static_cast<int>(Button::A)] ? 2.0f : 1.2f);
    } else {
      canvas.FillRoundRect(r % 2 ? kColourPanel : kColourChip, 100.0f, y, 440.0f, 20.0f, 3.0f);
    }
  }
  canvas.PopClip();
}

}  // namespace talv
