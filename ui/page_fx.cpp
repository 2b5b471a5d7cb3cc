#include "core/project.h"
#include "ui/app.h"
#include "ui/pages.h"
#include "ui/widgets.h"

namespace talv {

namespace {

constexpr Colour kSendColour[3] = {0xFFFF7AD9, 0xFF7CC4FF, 0xFF9CFF57};

}  // namespace

void App::LayoutFx() {
  for (int i = 0; i < kGranularParamCount; ++i)
    controls.push_back({14.0f + 73.0f * (i % 4), 162.0f + 64.0f * (i / 4), 68.0f, 60.0f,
                        ControlKind::FxParam, 0, i});
  controls.push_back({14.0f, 360.0f, 284.0f, 40.0f, ControlKind::MixerCell, 8, 0});
  for (int j = 0; j < kEchoParamCount; ++j)
    controls.push_back({318.0f + 74.0f * (j % 2), 162.0f + 64.0f * (j / 2), 68.0f, 60.0f,
                        ControlKind::FxParam, 1, j});
  controls.push_back({318.0f, 360.0f, 146.0f, 40.0f, ControlKind::MixerCell, 8, 1});
  for (int k = 0; k < kReverbParamCount; ++k)
    controls.push_back({480.0f + 74.0f * (k % 2), 162.0f + 64.0f * (k / 2), 68.0f, 60.0f,
                        ControlKind::FxParam, 2, k});
  controls.push_back({480.0f, 360.0f, 146.0f, 40.0f, ControlKind::MixerCell, 8, 2});
}

void App::DrawFx(Canvas& canvas) {
  DrawPanel(canvas, kSendColour[0], false, 8.0f, 32.0f, 300.0f, 420.0f);
  DrawPanel(canvas, kSendColour[1], false, 312.0f, 32.0f, 156.0f, 420.0f);
  DrawPanel(canvas, kSendColour[2], false, 474.0f, 32.0f, 158.0f, 420.0f);
  DrawControlCells(canvas, controls);
  if (const Control* f = FocusedControl()) DrawFocus(canvas, *f, kColourWhite);
}

}  // namespace talv
