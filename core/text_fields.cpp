#include "core/text_fields.h"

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

int FormatFloat(float v, char* buffer, std::size_t size) {
  int n = 0;
  for (int digits = 6; digits <= 9; ++digits) {
    n = std::snprintf(buffer, size, "%.*g", digits, static_cast<double>(v));
    if (std::strtof(buffer, nullptr) == v) break;
  }
  return n;
}

}  // namespace talv
