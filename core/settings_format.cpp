/*
 * Turns the settings into text and back through one table that pairs each key name with an int
 * member and a function forcing a parsed value into range. Writing walks the table in order;
 * reading takes a key and a value at a time and looks the key up, so the order of lines in the
 * text does not matter.
 */
#include "core/settings_format.h"

#include <cstdio>
#include <string_view>

#include "core/text_fields.h"

namespace talv {
namespace {

int Flag(long long v) { return v != 0 ? 1 : 0; }

struct Key {
  const char* name;
  int Settings::*field;
  int (*read)(long long);
};

// Limits apply to the long long before it narrows to int: last_project 99 becomes 15, record_bits
// 20 becomes 24.
constexpr Key kKeys[] = {
    {"midi_in_mode", &Settings::midi_in_mode, [](long long v) { return v > 0 ? 1 : 0; }},
    {"midi_clock_in", &Settings::midi_clock_in, Flag},
    {"midi_clock_out", &Settings::midi_clock_out, Flag},
    {"midi_notes_out", &Settings::midi_notes_out, Flag},
    {"record_stems", &Settings::record_stems, Flag},
    {"record_bits", &Settings::record_bits, [](long long v) { return v == 16 ? 16 : 24; }},
    {"swap_ab", &Settings::swap_ab, Flag},
    {"last_project", &Settings::last_project,
     [](long long v) { return static_cast<int>(v < 0 ? 0 : (v > 15 ? 15 : v)); }},
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The next white-space-separated word of `text` from `pos`; empty at the end.
std::string_view NextWord(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && IsSpace(text[pos])) ++pos;
  const std::size_t start = pos;
  while (pos < text.size() && !IsSpace(text[pos])) ++pos;
  return text.substr(start, pos - start);
}

}  // namespace

std::string SerializeSettings(const Settings& settings) {
  std::string out;
  for (const Key& key : kKeys) {
    char line[48];
    // The longest name has 14 characters and an int at most 11, so a line needs 27 plus the
    // terminator and n is never a truncated length.
    const int n = std::snprintf(line, sizeof line, "%s %d\n", key.name, settings.*key.field);
    out.append(line, static_cast<std::size_t>(n));
  }
  return out;
}

bool ParseSettings(const std::string& text, Settings& settings) {
  std::size_t pos = 0;
  bool any = false;
  for (;;) {
    const std::string_view word = NextWord(text, pos);
    long long value = 0;
    // A key without a value yields an empty second word, which fails to parse; settings applied
    // before that stay applied.
    if (word.empty() || !ParseIntField(NextWord(text, pos), value)) return any;
    // An unknown key matches nothing, and its value has already been consumed, so reading goes on
    // with the next pair.
    for (const Key& key : kKeys) {
      if (word == key.name) {
        settings.*key.field = key.read(value);
        any = true;
      }
    }
  }
}

}  // namespace talv
