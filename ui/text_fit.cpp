#include "ui/text_fit.h"

namespace talv {

namespace {

// Drops the last character, with the continuation bytes of a UTF-8 sequence.
void PopCharacter(std::string& s) {
  while (!s.empty()) {
    const unsigned char last = static_cast<unsigned char>(s.back());
    s.pop_back();
    if ((last & 0xC0) != 0x80) return;
  }
}

size_t CharacterCount(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

}  // namespace

std::string FitText(Canvas& canvas, FontFace face, float size, const std::string& text,
                    float max_width) {
  if (canvas.TextWidth(face, text, size) <= max_width) return text;
  std::string s = text;
  while (CharacterCount(s) >= 2 && canvas.TextWidth(face, s + ".", size) > max_width)
    PopCharacter(s);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s + ".";
}

std::string FitToSpan(Canvas& canvas, const TextSpan& span, const std::string& text) {
  return FitText(canvas, span.face, span.size, text, span.width());
}

void DrawInSpan(Canvas& canvas, const TextSpan& span, const std::string& text, Colour colour,
                float y) {
  float x = span.left;
  if (span.align == kAlignCentre) x = (span.left + span.right) * 0.5f;
  if (span.align == kAlignRight) x = span.right;
  canvas.DrawText(span.face, FitToSpan(canvas, span, text), colour, span.align, span.size, x, y);
}

}  // namespace talv
