#pragma once
#include <string>

#include "ui/canvas.h"

namespace talv {

// The text as it stands when it fits max_width; otherwise cut from its end
// until it fits with a "." appended (or fewer than two characters remain),
// trailing blanks dropped, then the ".". Needs a bound canvas.
std::string FitText(Canvas& canvas, FontFace face, float size, const std::string& text,
                    float max_width);

// A line of text kept to a horizontal span of a page: aligned in it by
// `align` (kAlignLeft, kAlignCentre, kAlignRight) and cut to its width.
struct TextSpan {
  FontFace face;
  float size;
  float left;
  float right;
  int align;

  float width() const { return right - left; }
};

// The text as DrawInSpan writes it.
std::string FitToSpan(Canvas& canvas, const TextSpan& span, const std::string& text);
// Writes the fitted text with its top at y.
void DrawInSpan(Canvas& canvas, const TextSpan& span, const std::string& text, Colour colour,
                float y);

}  // namespace talv
