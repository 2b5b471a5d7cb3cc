#include "ui/app.h"
#include "ui/pages.h"
#include "ui/widgets.h"

namespace talv {

void App::LayoutSeq() {
  for (int j = 0; j < kPatternCount; ++j)
    controls.push_back({120.0f + 31.0f * j, 32.0f, 28.0f, 18.0f, ControlKind::PatternSlot, j, 0});
  for (int i = 0; i < kVoiceCount; ++i)
    for (int j = 0; j < 16; ++j)
      controls.push_back(
          {120.0f + 31.0f * j, 56.0f + 26.0f * i, 28.0f, 23.0f, ControlKind::Step, i, j});
  for (int j = 0; j < kStepFieldCount; ++j)
    controls.push_back({16.0f + 62.0f * j, 314.0f, 58.0f, 40.0f, ControlKind::StepField, j, 0});
  for (int j = 0; j < 8; ++j)
    controls.push_back({410.0f + 112.0f * (j % 2), 312.0f + 34.0f * (j / 2), 106.0f, 30.0f,
                        ControlKind::TrackAction, j, 0});
  // The first visit lands on the selected voice's first visible step.
  if (!seq_visited) {
    cursor[static_cast<int>(Page::Seq)] = kPatternCount + 16 * selected_voice;
    seq_visited = true;
  }
}

void App::DrawSeq(Canvas& canvas) {
  const Control* f = FocusedControl();
  if (!lock_overlay_open && f && f->kind == ControlKind::Step) seq_detail_step = f->b + 16 * step_page;
  DrawPanel(canvas, VoiceColour(selected_voice), false, 8.0f, 286.0f, 394.0f, 166.0f);
  DrawPanel(canvas, 0, false, 408.0f, 286.0f, 224.0f, 166.0f);
  if (lock_overlay_open) return;
  DrawControlCells(canvas, controls);
  if (f) DrawFocus(canvas, *f, f->kind == ControlKind::Step ? kColourWhite : VoiceColour(selected_voice));
}

}  // namespace talv
