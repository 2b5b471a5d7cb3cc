#include "core/text_fields.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace talv {
namespace {

// The C parsers skip any white space, including line breaks; a field may only
// start with the number itself.
bool StartsLikeNumber(std::string_view text) {
  if (text.empty()) return false;
  const char c = text[0];
  return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9');
}

}  // namespace

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

void FieldReader::SkipBlanks() {
  while (pos_ < line_.size() && IsBlank(line_[pos_])) ++pos_;
}

std::string_view FieldReader::Word() {
  SkipBlanks();
  const std::size_t start = pos_;
  while (pos_ < line_.size() && !IsBlank(line_[pos_])) ++pos_;
  return line_.substr(start, pos_ - start);
}

std::string_view FieldReader::Rest() {
  SkipBlanks();
  return line_.substr(pos_);
}

bool ParseIntField(std::string_view text, long long& out) {
  if (!StartsLikeNumber(text)) return false;
  const std::string field(text);
  char* end = nullptr;
  const long long v = std::strtoll(field.c_str(), &end, 10);
  if (end != field.c_str() + field.size()) return false;
  out = v;  // on overflow strtoll gives the saturated value
  return true;
}

bool ParseFloatField(std::string_view text, float& out) {
  if (!StartsLikeNumber(text)) return false;
  const std::string field(text);
  char* end = nullptr;
  const float v = std::strtof(field.c_str(), &end);
  if (end != field.c_str() + field.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// to_chars prints as "%.*g" does and from_chars reads as strtof does, without
// the locale and format parsing: a save writes a thousand of them.
int FormatFloat(float v, char* buffer, std::size_t size) {
  int n = 0;
  for (int digits = 6; digits <= 9; ++digits) {
    const auto written = std::to_chars(buffer, buffer + size - 1, static_cast<double>(v),
                                       std::chars_format::general, digits);
    if (written.ec != std::errc()) break;
    n = static_cast<int>(written.ptr - buffer);
    *written.ptr = '\0';
    float back = 0.0f;
    if (std::from_chars(buffer, written.ptr, back).ec == std::errc() && back == v) break;
  }
  return n;
}

}  // namespace talv
