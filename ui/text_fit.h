#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "ui/canvas.h"

namespace talv {

// The text as it stands when it fits max_width; otherwise cut from its end
// until it fits with a "." appended (or fewer than two characters remain),
// trailing blanks dropped, then the ".". Needs a bound canvas.
std::string FitText(Canvas& canvas, FontFace face, float size, const std::string& text,
                    float max_width);

// The text broken at its blanks into lines no wider than max_width, at most
// max_lines (at least one) of them; a line that still does not fit, and the
// last one when the text goes on beyond it, end as FitText cuts them.
std::vector<std::string> WrapText(Canvas& canvas, FontFace face, float size,
                                  const std::string& text, float max_width, size_t max_lines);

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
