#pragma once
#include <cstddef>
#include <string_view>

namespace talv {

// Walks the blank-separated fields of one line of a text format.
class FieldReader {
 public:
  explicit FieldReader(std::string_view line) : line_(line) {}
  // The next field; empty when only blanks remain.
  std::string_view Word();
  // Everything after the current position, leading blanks removed.
  std::string_view Rest();

 private:
  void SkipBlanks();
  std::string_view line_;
  std::size_t pos_ = 0;
};

bool IsBlank(char c);
std::string_view TrimBlanks(std::string_view text);

// Whole-field number readers: false for an empty field, a field with anything
// after the number, or (floats) a value that is not finite. Integers beyond
// the range of long long saturate, so the caller's clamp still applies.
bool ParseIntField(std::string_view text, long long& out);
bool ParseFloatField(std::string_view text, float& out);

// Writes v as "%g" does (six significant digits), with more digits only when
// six would not read back as the same float. Returns the length written.
int FormatFloat(float v, char* buffer, std::size_t size);

}  // namespace talv
