/*
 * Lays out and draws the module rack: ten tiles, an information panel for the project and a detail
 * panel for the highlighted module. LayoutRack puts the page's cursor on the tile named by
 * rack_focus, and DrawRack copies the focused control back into rack_focus before painting, so
 * tiles and detail panel agree within a frame. Tile indexes below kVoiceCount are voices, and the
 * remaining ones are the mixer and the effect rack. Meter readings are cleaned of unusable values
 * before they become lengths or opacities.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "core/audio_engine.h"
#include "core/relaxed.h"
#include "dsp/clamp.h"
#include "ui/app.h"
#include "ui/module_glyphs.h"
#include "ui/number_text.h"
#include "ui/pages.h"
#include "ui/widgets.h"

namespace talv {

namespace {

constexpr int kTileCount = 10;
constexpr FontFace kMedium = FontFace::Medium;
constexpr FontFace kSemiBold = FontFace::SemiBold;
constexpr FontFace kMono = FontFace::Mono;

using dsp::Clamp;

// A meter reading usable as a bar length: finite and not negative.
float Level(float meter) { return std::isfinite(meter) && meter > 0.0f ? meter : 0.0f; }

// Activity of a tile: a voice's output meter, the louder master side for the
// mixer, the loudest return for the effect rack.
float ModuleLevel(const AudioEngine& engine, int tile) {
  // The range test comes first because the mixer and effect tiles have no entry in the voices
  // array.
  if (tile >= 0 && tile < kVoiceCount) return Level(Load(engine.voices[tile].meter));
  if (tile == kGlyphMixer)
    return Level(std::fmax(Load(engine.master_meter[0]), Load(engine.master_meter[1])));
  const FxRack& fx = engine.fx_rack;
  return Level(std::fmax(fx.MeterA(), std::fmax(fx.MeterB(), fx.MeterC())));
}

void DrawRackInfo(App& app, Canvas& canvas) {
  const AudioEngine* engine = app.engine;
  const Project* project = app.project;
  char text[96];
  const bool playing = engine->playing.load();

  app.DrawPanel(canvas, 0, false, 8.0f, 296.0f, 390.0f, 154.0f);
  char digits[12];
  canvas.DrawText(kMedium, TwoDigits(engine->current_pattern.load() + 1, digits), kColourDim,
                  kAlignLeft, 50.0f, 22.0f, 318.0f);
  canvas.Line(kColourRule, 96.0f, 312.0f, 96.0f, 380.0f, 1.0f);
  // strnlen stops at the array's size, so a name that fills the array without a terminator is
  // still read within bounds.
  canvas.DrawText(kSemiBold,
                  std::string_view(project->name, strnlen(project->name, sizeof project->name)),
                  kColourText, kAlignLeft, 20.0f, 108.0f, 308.0f);
  std::snprintf(text, sizeof text, "%d BPM  SWING %d%%  %s",
                static_cast<int>(std::lround(PlayedTempo(Load(project->bpm)))),
                static_cast<int>(std::lround(Clamp(Load(project->swing) * 100.0f, -1e6f, 1e6f))),
                playing ? "PLAYING" : "STOPPED");
  canvas.DrawText(kMono, text, playing ? kColourGreen : kColourDim, kAlignLeft, 10.0f, 108.0f,
                  336.0f);

  // Master scope: every second point of the 256.
  canvas.Line(kColourKnobTrack, 108.0f, 370.0f, 384.0f, 370.0f, 1.0f);
  float points[2 * 128];
  for (int i = 0; i < 128; ++i) {
    // Dividing by 127 rather than 128 puts the last of the 128 points exactly on the right edge,
    // 108 + 276 = 384. Samples are limited to -1 to 1, so the trace stays within 14 units of the
    // centre line.
    points[2 * i] = 108.0f + i * 276.0f / 127.0f;
    points[2 * i + 1] = 370.0f - 14.0f * Clamp(Load(engine->master_scope[2 * i]), -1.0f, 1.0f);
  }
  canvas.Polyline(points, 128, kColourAccent, 1.2f);

  for (int j = 0; j < kVoiceCount; ++j) {
    const float x = 20.0f + 46.0f * j;
    const bool muted = Load(project->mixer[j].mute) != 0;
    canvas.FillRoundRect(kColourChip, x, 404.0f, 40.0f, 30.0f, 4.0f);
    canvas.DrawText(kMono, engine->engine(j)->DisplayName(),
                    muted ? kColourDim : app.VoiceColour(j), kAlignCentre, 8.5f, x + 20.0f, 408.0f);
    // The engine counts steps from zero and the display from one. While stopped a dash pair
    // replaces the step number.
    canvas.DrawText(kMono,
                    playing ? TwoDigits(engine->track_step[j].load() + 1, digits) : "--",
                    kColourDim, kAlignCentre, 8.0f, x + 20.0f, 417.0f);
    canvas.FillRect(app.VoiceColour(j), x + 4.0f, 428.0f,
                    std::fmin(Level(Load(engine->voices[j].meter)), 1.0f) * 32.0f, 3.0f);
  }
}

void DrawRackModule(App& app, Canvas& canvas) {
  const AudioEngine* engine = app.engine;
  const float time = app.motion_time;
  char text[96];
  const int m = app.rack_focus;
  const Colour g = app.VoiceColour(m);
  // Guards the later lookups by m: engines, voices and scopes exist for voices, so the mixer and
  // effect modules take the other branches.
  const bool voice = m >= 0 && m < kVoiceCount;

  app.DrawPanel(canvas, g, true, 406.0f, 34.0f, 226.0f, 416.0f);
  std::snprintf(text, sizeof text, "MODULE %02d", m + 1);
  canvas.DrawText(kMono, text, g, kAlignLeft, 10.0f, 418.0f, 42.0f);
  const float level =
      voice ? Level(Load(engine->voices[m].meter)) : Level(Load(engine->master_meter[0]));
  // The small threshold keeps a faint residue on the meter from showing as activity.
  if (level > 0.01f)
    app.DrawChip(canvas, "ACTIVE", kColourGreen, kColourBackground, 560.0f, 40.0f, 9.0f);
  else
    app.DrawChip(canvas, "READY", kColourChip, kColourDim, 560.0f, 40.0f, 9.0f);

  // Emblem with a slowly turning arc.
  canvas.Circle(kColourRule, 519.0f, 150.0f, 64.0f, 1.0f);
  // Both ends move by 0.6 per unit of motion_time, so the arc keeps its span of 1.8 while it
  // turns.
  canvas.Arc(g, 519.0f, 150.0f, 74.0f, 0.6f * time - 0.9f, 0.6f * time + 0.9f, 2.0f);
  DrawModuleGlyph(canvas, m, g, 519.0f, 150.0f, 86.0f, time);
  canvas.Line(ScaleColour(g, 0.5f), 470.0f, 230.0f, 568.0f, 230.0f, 1.0f);

  canvas.DrawText(kSemiBold, app.ChannelName(m), kColourText, kAlignLeft, 26.0f, 418.0f, 246.0f);
  const char* subtitle = voice              ? engine->engine(m)->Subtitle()
                         : m == kGlyphMixer ? "8 CHANNELS + 3 SENDS"
                                            : "MESVIK / DELAY / REVERB";
  app.DrawChip(canvas, subtitle, g, kColourBackground, 418.0f, 280.0f, 9.0f);
  const char* description = voice ? engine->engine(m)->Description()
                            : m == kGlyphMixer
                                ? "LEVEL, PAN, MUTE, SOLO AND THREE\nFX SENDS PER VOICE"
                                : "GRANULAR TEXTURES, TAPE ECHO AND\nA LUSH GRIESINGER REVERB";
  // A null description becomes an empty view, since building a string_view from a null pointer is
  // undefined.
  std::string_view rest = description ? description : "";
  // Draws one line of text per pass, 13 units apart. For "A\nB" the first pass draws A at 304 and
  // removes two characters; the second finds no break, draws B at 317 and stops. When no break is
  // left, cut is npos and substr returns the whole remainder, so the last line needs no special
  // case.
  for (float y = 304.0f;; y += 13.0f) {
    const size_t cut = rest.find('\n');
    canvas.DrawText(kMono, rest.substr(0, cut), kColourDim, kAlignLeft, 9.5f, 418.0f, y);
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }

  if (voice) {
    canvas.DrawText(kMono, "MODEL", kColourDim, kAlignLeft, 9.0f, 418.0f, 340.0f);
    canvas.DrawText(kSemiBold, engine->engine(m)->ModelText(LiveParams(engine->voices[m]).data()), g,
                    kAlignLeft, 13.0f, 418.0f, 351.0f);
    canvas.FillRoundRect(kColourBackground, 414.0f, 376.0f, 210.0f, 44.0f, 4.0f);
    float points[2 * 128];
    for (int i = 0; i < 128; ++i) {
      points[2 * i] = 418.0f + i * 202.0f / 127.0f;
      // Unlike the master scope, this reads 128 consecutive points. A swing of 18 around y 398
      // stays inside the box, which spans 376 to 420.
      points[2 * i + 1] = 398.0f - 18.0f * Clamp(Load(engine->voices[m].scope[i]), -1.0f, 1.0f);
    }
    canvas.Polyline(points, 128, g, 1.2f);
  }
  canvas.DrawText(kMono, voice ? "A: OPEN   Y: PLAY   X: MUTE" : "A: OPEN", kColourDim, kAlignLeft,
                  9.5f, 418.0f, 428.0f);
}

}  // namespace

void App::LayoutRack() {
  // Tiles fill two rows of five. Tile 7 lands in column 2 of the lower row, at x 8 + 158 = 166 and
  // y 164.
  for (int i = 0; i < kTileCount; ++i)
    controls.push_back({8.0f + 79.0f * (i % 5), i < 5 ? 34.0f : 164.0f, 74.0f, 124.0f,
                        ControlKind::RackTile, i, 0});
  // The cursor always follows the highlighted tile.
  for (size_t i = 0; i < controls.size(); ++i)
    if (controls[i].a == rack_focus) cursor[static_cast<int>(Page::Rack)] = static_cast<int>(i);
}

void App::DrawRack(Canvas& canvas) {
  // This comes before the tiles and the detail panel, which both read rack_focus; later, the
  // highlight would trail the cursor by a frame. Without a focused control the previous tile stays
  // highlighted.
  if (const Control* f = FocusedControl()) rack_focus = f->a;
  char digits[12];

  for (const Control& c : controls) {
    const int i = c.a;
    const Colour a = VoiceColour(i);
    const bool voice = i >= 0 && i < kVoiceCount;
    const bool muted = voice && Load(project->mixer[i].mute) != 0;
    const bool selected = i == rack_focus;
    const float level = ModuleLevel(*engine, i);
    const float flash = voice ? Level(Load(engine->voices[i].note_flash)) : 0.0f;

    // Selection overrides the muted ink, because the tile is then filled with the module's colour
    // and needs the background colour for contrast. The MUTED label below still shows.
    Colour ink = muted ? kColourDim : kColourText;
    if (selected) {
      canvas.FillRoundRect(a, c.x, c.y, c.w, c.h, 6.0f);
      ink = kColourBackground;
    } else {
      canvas.FillRoundRect(kColourPanel, c.x, c.y, c.w, c.h, 6.0f);
      canvas.StrokeRoundRect(ScaleColour(a, muted ? 0.3f : 0.75f), c.x, c.y, c.w, c.h, 6.0f, 1.3f);
    }
    canvas.DrawText(kMono, TwoDigits(i + 1, digits), ink, kAlignLeft, 10.0f, c.x + 6.0f,
                    c.y + 4.0f);
    canvas.FillRect(selected ? kColourBackground : a, c.x + c.w - 14.0f, c.y + 6.0f, 8.0f, 4.0f,
                    0.25f + 0.75f * std::fmin(flash + level, 1.0f));

    Colour glyph = a;
    if (selected)
      glyph = kColourBackground;
    else if (muted)
      glyph = ScaleColour(a, 0.4f);
    DrawModuleGlyph(canvas, i, glyph, c.x + c.w * 0.5f, c.y + 52.0f, 34.0f, motion_time);

    canvas.DrawText(kSemiBold, ChannelName(i), ink, kAlignCentre, 10.5f, c.x + c.w * 0.5f,
                    c.y + 86.0f);
    if (muted)
      canvas.DrawText(kMono, "MUTED", kColourRed, kAlignCentre, 8.5f, c.x + c.w * 0.5f,
                      c.y + 99.0f);

    const float bar_w = c.w - 12.0f;
    canvas.FillRect(selected ? ScaleColour(kColourBackground, 0.6f) : kColourKnobTrack, c.x + 6.0f,
                    c.y + c.h - 9.0f, bar_w, 3.0f);
    canvas.FillRect(selected ? kColourBackground : a, c.x + 6.0f, c.y + c.h - 9.0f,
                    bar_w * std::fmin(level, 1.0f), 3.0f);
  }
  if (const Control* f = FocusedControl()) DrawFocus(canvas, *f, kColourWhite);

  DrawRackInfo(*this, canvas);
  DrawRackModule(*this, canvas);
}

}  // namespace talv
