#pragma once
#include <string>

#include "ui/canvas.h"

namespace talv {

// The text as it stands when it fits max_width; otherwise cut from its end
// until it fits with a "." appended (or fewer than two characters remain),
// trailing blanks dropped, then the ".". Needs a bound canvas.
std::string FitText(Canvas& canvas, FontFace face, float size, const std::string& text,
                    float max_width);

}  // namespace talv
