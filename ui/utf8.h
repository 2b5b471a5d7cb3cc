#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace talv {

// Decodes the code point at *pos and advances past it. No validation: a lead
// byte from 0x80 takes one, two or three continuation bytes by its value, and
// a sequence cut off by the end of the text keeps the bits it has.
inline uint32_t DecodeUtf8(std::string_view text, size_t* pos) {
  const uint8_t lead = static_cast<uint8_t>(text[(*pos)++]);
  if (lead < 0x80) return lead;
  int extra = 3;
  uint32_t code = lead & 0x07u;
  if (lead < 0xE0) {
    extra = 1;
    code = lead & 0x1Fu;
  } else if (lead < 0xF0) {
    extra = 2;
    code = lead & 0x0Fu;
  }
  for (int i = 0; i < extra && *pos < text.size(); ++i)
    code = (code << 6) | (static_cast<uint8_t>(text[(*pos)++]) & 0x3Fu);
  return code;
}

}  // namespace talv
