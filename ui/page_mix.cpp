/*
 * Lays out and draws the mixer page: a strip per voice, three effect returns and the master.
 * LayoutMix creates the focusable cells, and DrawMix paints the widgets at matching coordinates
 * written out separately, so moving a cell means changing both. Settings come from the project and
 * meter readings from the engine. Both pass through the same small helpers, which limit them to
 * the drawn travel, so faders and meters on strips and master share one scale.
 */
#include <cmath>
#include <string>

#include "core/audio_engine.h"
#include "core/relaxed.h"
#include "ui/app.h"
#include "ui/pages.h"
#include "ui/send_colours.h"
#include "ui/text_fit.h"
#include "ui/value_text.h"
#include "ui/widgets.h"

namespace talv {

namespace {

constexpr FontFace kSemiBold = FontFace::SemiBold;
constexpr FontFace kMono = FontFace::Mono;

// The two descriptors exist to tell DrawKnob how to show a value: pan as bipolar around 0.5, sends
// and returns as a percentage from zero.
constexpr ParamDescriptor kPanKnob{"PAN", "PAN", ParamKind::Bipolar, 0.5f, 0, nullptr};
constexpr ParamDescriptor kLevelKnob{"LEVEL", "LEVEL", ParamKind::Percent, 0.0f, 0, nullptr};

// Faders and meters share one 156-unit travel whose bottom is y 378.
constexpr float kTravelTop = 222.0f;
constexpr float kTravel = 156.0f;
constexpr float kTravelBottom = kTravelTop + kTravel;

// Stored values are taken as written from files: keep the pictures inside
// their tracks whatever they hold.
float Unit(float x) { return x >= 0.0f ? std::fmin(x, 1.0f) : 0.0f; }

// The test uses the reading before Unit limits it, so an overload of 1.3 turns the bar red
// although its height stops at the top.
Colour MeterColour(float meter, Colour colour) { return meter > 0.95f ? kColourRed : colour; }

// A vertical meter bar over its dim backing, filled from the bottom.
void DrawMeterBar(Canvas& canvas, float x, float meter, Colour colour) {
  canvas.FillRect(kColourKnobTrack, x, kTravelTop, 4.0f, kTravel, 0.25f);
  // A reading of 0.5 gives a height of 78, so the bar runs from y 300 down to 378. The top edge
  // moves and the bottom stays fixed.
  const float h = kTravel * Unit(meter);
  canvas.FillRect(MeterColour(meter, colour), x, kTravelBottom - h, 4.0f, h, 0.8f);
}

// The cap sits centred on the level's height; its line runs from the cap's
// left part to the meter.
void DrawFaderCap(Canvas& canvas, float cap_x, float line_x0, float line_x1, float level,
                  Colour colour) {
  // Level 0.75 puts the centre at 378 - 117 = 261 and the cap from 255 to 267. At either end of
  // the travel the cap overhangs by 6 units.
  const float y = kTravelBottom - kTravel * Unit(level);
  canvas.FillRoundRect(kColourChip, cap_x, y - 6.0f, 24.0f, 12.0f, 3.0f);
  canvas.StrokeRoundRect(colour, cap_x, y - 6.0f, 24.0f, 12.0f, 3.0f, 1.2f);
  canvas.Line(colour, line_x0, y, line_x1, y, 1.2f);
}

}  // namespace

void App::LayoutMix() {
  struct Cell {
    float dx, y, w, h;
  };
  // From top to bottom: pan, the three sends, the fader, then mute and solo side by side. A cell's
  // place in this table becomes the control's b. The fader cell spans y 216 to 384, the travel
  // plus half a cap at both ends.
  static constexpr Cell kCells[7] = {{6, 62, 48, 32},  {6, 100, 48, 34}, {6, 138, 48, 34},
                                     {6, 176, 48, 34}, {6, 216, 48, 168}, {4, 392, 25, 22},
                                     {31, 392, 25, 22}};
  for (int i = 0; i < kVoiceCount; ++i) {
    const float left = 8.0f + 64.0f * i;
    for (int b = 0; b < 7; ++b)
      controls.push_back({left + kCells[b].dx, kCells[b].y, kCells[b].w, kCells[b].h,
                          ControlKind::MixerCell, i, b});
  }
  // The right-hand column uses 8 in place of a voice index, and DrawMix tests for it when it picks
  // the focus colour. The value stays distinct as long as kVoiceCount is no more than 8. Here b 0
  // to 2 are the returns and 3 is the master fader.
  controls.push_back({530.0f, 62.0f, 94.0f, 40.0f, ControlKind::MixerCell, 8, 0});
  controls.push_back({530.0f, 108.0f, 94.0f, 40.0f, ControlKind::MixerCell, 8, 1});
  controls.push_back({530.0f, 154.0f, 94.0f, 40.0f, ControlKind::MixerCell, 8, 2});
  controls.push_back({530.0f, 216.0f, 94.0f, 168.0f, ControlKind::MixerCell, 8, 3});
}

void App::DrawMix(Canvas& canvas) {
  bool any_solo = false;
  // This must finish before the first strip is drawn, because a solo on the last strip also dims
  // the first.
  for (const MixerStrip& m : project->mixer) any_solo = any_solo || Load(m.solo) != 0;

  for (int i = 0; i < kVoiceCount; ++i) {
    const MixerStrip& m = project->mixer[i];
    const VoiceState& voice = engine->voices[i];
    const bool muted = Load(m.mute) != 0;
    const bool soloed = Load(m.solo) != 0;
    // Mute wins over solo. With strip 3 alone soloed, strip 5 is inaudible; a strip both muted and
    // soloed is inaudible too, yet still counts towards any_solo.
    const bool audible = !muted && (!any_solo || soloed);
    const float left = 8.0f + 64.0f * i;
    const float x = left + 30.0f;
    const Colour c = VoiceColour(i);

    DrawPanel(canvas, i == selected_voice ? c : 0, false, left, 32.0f, 60.0f, 420.0f);
    canvas.DrawText(kSemiBold, std::to_string(i + 1), c, kAlignLeft, 11.0f, left + 6.0f, 36.0f);
    canvas.DrawText(kMono, engine->engine(i)->DisplayName(), audible ? kColourText : kColourDim,
                    kAlignRight, 8.0f, left + 54.0f, 38.0f);

    canvas.DrawText(kMono, "PAN", kColourDim, kAlignCentre, 7.5f, x, 50.0f);
    const float pan = Load(m.pan);
    DrawKnob(canvas, kPanKnob, c, false, x, 78.0f, 11.0f, pan, pan);
    const float sends[3] = {Load(m.send_a), Load(m.send_b), Load(m.send_c)};
    for (int s = 0; s < 3; ++s) {
      const float y = 117.0f + 38.0f * s;
      DrawKnob(canvas, kLevelKnob, kSendColours[s], false, x, y, 10.0f, sends[s], sends[s]);
      canvas.DrawText(kMono, kSendLetters[s], kColourDim, kAlignCentre, 7.5f, x, y + 12.0f);
    }

    const float level = Load(m.level);
    canvas.FillRoundRect(kColourBackground, left + 20.0f, kTravelTop, 4.0f, kTravel, 2.0f);
    // An inaudible strip shows an empty meter whatever the engine reports for the voice, while its
    // fader cap keeps the stored level.
    DrawMeterBar(canvas, x, audible ? Load(voice.meter) : 0.0f, c);
    DrawFaderCap(canvas, left + 10.0f, left + 14.0f, x, level, c);
    canvas.DrawText(kMono, PercentText(level), kColourDim, kAlignCentre, 8.0f, x, 380.0f);

    canvas.FillRoundRect(muted ? kColourRed : kColourChip, left + 4.0f, 392.0f, 25.0f, 22.0f,
                         3.0f);
    canvas.DrawText(kSemiBold, "M", muted ? kColourWhite : kColourDim, kAlignCentre, 10.0f,
                    left + 16.5f, 396.0f);
    canvas.FillRoundRect(soloed ? kColourAccent : kColourChip, left + 31.0f, 392.0f, 25.0f, 22.0f,
                         3.0f);
    canvas.DrawText(kSemiBold, "S", soloed ? kColourBackground : kColourDim, kAlignCentre, 10.0f,
                    left + 43.5f, 396.0f);

    // Centred on x, 54 units reach from left + 3 to left + 57, so a long model name stays inside
    // the 60-unit strip.
    const std::string model =
        FitText(canvas, kMono, 7.5f, engine->engine(i)->ModelText(LiveParams(voice).data()), 54.0f);
    canvas.DrawText(kMono, model, ScaleColour(c, 0.8f), kAlignCentre, 7.5f, x, 424.0f);
  }

  // Returns.
  DrawPanel(canvas, kColourMixer, false, 524.0f, 32.0f, 108.0f, 420.0f);
  canvas.DrawText(kSemiBold, "RETURNS", kColourText, kAlignLeft, 11.0f, 530.0f, 36.0f);
  const FxRack& rack = engine->fx_rack;
  const float return_meters[3] = {rack.MeterA(), rack.MeterB(), rack.MeterC()};
  for (int k = 0; k < 3; ++k) {
    // The pitch of 46 repeats the y positions of the return cells in LayoutMix: 62, 108 and 154.
    const float y0 = 62.0f + 46.0f * k;
    const float level = Load(project->fx.returns[k]);
    DrawKnob(canvas, kLevelKnob, kSendColours[k], false, 548.0f, y0 + 18.0f, 12.0f, level, level);
    canvas.DrawText(kMono, std::string(kSendLetters[k]) + " " + kSendEffectNames[k],
                    kSendColours[k], kAlignLeft, 8.5f, 566.0f, y0 + 8.0f);
    canvas.FillRect(kSendColours[k], 566.0f, y0 + 24.0f, 54.0f * Unit(return_meters[k]), 3.0f);
  }

  // Master.
  const float master = Load(project->master);
  // Both sides are read once, so the combined bar by the fader and the two side bars below show
  // the same readings.
  const float meter_l = Load(engine->master_meter[0]);
  const float meter_r = Load(engine->master_meter[1]);
  canvas.DrawText(kSemiBold, "MASTER", kColourText, kAlignCentre, 11.0f, 578.0f, 202.0f);
  canvas.FillRoundRect(kColourBackground, 564.0f, kTravelTop, 4.0f, kTravel, 2.0f);
  DrawMeterBar(canvas, 574.0f, std::fmax(meter_l, meter_r), kColourMixer);
  DrawFaderCap(canvas, 554.0f, 558.0f, 574.0f, master, kColourMixer);
  const float sides[2] = {meter_l, meter_r};
  for (int s = 0; s < 2; ++s) {
    const float h = kTravel * Unit(sides[s]);
    // The side bars start at x 600 and 607, which leaves 3 units between them, and turn red
    // independently of one another.
    canvas.FillRect(MeterColour(sides[s], kColourGreen), 600.0f + 7.0f * s, kTravelBottom - h,
                    4.0f, h);
  }
  canvas.DrawText(kMono, PercentText(master), kColourDim, kAlignCentre, 8.0f, 578.0f, 386.0f);
  canvas.DrawText(kMono, "SENDS ARE", kColourKnobTrack, kAlignCentre, 8.0f, 578.0f, 406.0f);
  canvas.DrawText(kMono, "POST-FADER", kColourKnobTrack, kAlignCentre, 8.0f, 578.0f, 417.0f);

  // Drawn last so that the focus mark lies over the strips and the master column.
  if (const Control* f = FocusedControl())
    DrawFocus(canvas, *f, f->a == 8 ? kColourMixer : VoiceColour(f->a));
}

}  // namespace talv
