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

}  // namespace talv
