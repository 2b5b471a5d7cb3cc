/*
 * Makes text fit a width by measuring it on the canvas. WrapText breaks a text into lines at its
 * blanks and hands them to FitText, which shortens from the end what is still too wide. DrawInSpan
 * draws through FitToSpan, so a caller can ask beforehand for exactly the text that will appear.
 */
#include "ui/text_fit.h"

namespace talv {

namespace {

// Drops the last character, with the continuation bytes of a UTF-8 sequence.
void PopCharacter(std::string& s) {
  // For a two-byte character such as C3 A9, A9 matches the continuation pattern and the loop goes
  // on; C3 does not, so it is removed and the loop ends.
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
  // Measured with the "." included, so that the result still fits once it is added.
  while (CharacterCount(s) >= 2 && canvas.TextWidth(face, s + ".", size) > max_width)
    PopCharacter(s);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s + ".";
}

std::vector<std::string> WrapText(Canvas& canvas, FontFace face, float size,
                                  const std::string& text, float max_width, size_t max_lines) {
  std::vector<std::string> lines;
  std::string line;
  // An empty text yields no lines at all; runs of blanks give empty words, which are skipped.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    start = end + 1;
    if (word.empty()) continue;
    const std::string longer = line.empty() ? word : line + ' ' + word;
    // A first word is taken even when it is too wide by itself; FitText cuts it at the end.
    if (line.empty() || canvas.TextWidth(face, longer, size) <= max_width) {
      line = longer;
    } else {
      lines.push_back(line);
      line = word;
    }
  }
  if (!line.empty()) lines.push_back(line);
  if (max_lines < 1) max_lines = 1;
  if (lines.size() > max_lines) {
    // Too long for its line now, so that the cut shows.
    lines[max_lines - 1] += ' ' + lines[max_lines];
    lines.resize(max_lines);
  }
  for (std::string& l : lines) l = FitText(canvas, face, size, l, max_width);
  return lines;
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
