#pragma once
#include "ui/canvas.h"

namespace talv {

// Module tile types of the rack: 0..7 the voices, then the mixer and the
// effect rack.
constexpr int kGlyphMixer = 8;
constexpr int kGlyphFxRack = 9;

// Line thickness of a glyph drawn at `size` logical units.
float ModuleGlyphLineWidth(float size);

// The emblem of a rack module centred at (cx, cy), `size` units across, every
// stroke in `colour`. Types 1, 4, 5, 8 and 9 move with `time` (seconds);
// unknown types draw nothing.
void DrawModuleGlyph(Canvas& canvas, int type, Colour colour, float cx, float cy, float size,
                     float time);

}  // namespace talv
