#include "core/audio_engine.h"
#include "ui/app.h"
#include "ui/pages.h"
#include "ui/widgets.h"

namespace talv {

namespace {

constexpr float kLfoFieldX[7] = {130, 204, 270, 322, 418, 542, 586};
constexpr float kLfoFieldW[7] = {66, 58, 44, 88, 116, 36, 36};

}  // namespace

void App::LayoutVoice() {
  const int n = engine->engine(selected_voice)->ParamCount();
  for (int i = 0; i < n; ++i)
    controls.push_back({16.0f + 72.0f * (i % 6), 82.0f + 64.0f * (i / 6), 68.0f, 60.0f,
                        ControlKind::Param, i, 0});
  for (int j = 0; j < kCommonParamCount; ++j)
    controls.push_back({16.0f + 62.0f * j, 280.0f, 58.0f, 48.0f, ControlKind::Param, n + j, 0});
  for (int k = 0; k < kLfoCount; ++k)
    for (int f = 0; f < 7; ++f)
      controls.push_back({kLfoFieldX[f], 356.0f + 24.0f * k, kLfoFieldW[f], 21.0f,
                          ControlKind::LfoField, k, f});
}

void App::DrawVoice(Canvas& canvas) {
  const Colour c = VoiceColour(selected_voice);
  DrawPanel(canvas, c, false, 8.0f, 32.0f, 450.0f, 300.0f);
  canvas.FillRect(c, 9.0f, 33.0f, 448.0f, 3.0f);
  DrawPanel(canvas, 0, false, 464.0f, 32.0f, 168.0f, 300.0f);
  DrawPanel(canvas, 0, false, 8.0f, 338.0f, 624.0f, 114.0f);
  DrawControlCells(canvas, controls);
  if (const Control* f = FocusedControl())
    DrawFocus(canvas, *f, f->kind == ControlKind::LfoField ? kColourWhite : c);
}

}  // namespace talv
