/*
 * Fixes the text form of Settings from both sides: what SerializeSettings writes, and what
 * ParseSettings makes of good, odd and broken text. The parser fills a Settings the caller passes
 * in, so the result mixes parsed pairs with values already there. In a fresh Settings those are
 * the defaults the first test spells out.
 */
#include "core/settings_format.h"

#include <gtest/gtest.h>

#include <functional>

namespace talv {
namespace {

TEST(SettingsFormat, DefaultText) {
  EXPECT_EQ(SerializeSettings(Settings()),
            "midi_in_mode 0\n"
            "midi_clock_in 0\n"
            "midi_clock_out 1\n"
            "midi_notes_out 0\n"
            "record_stems 0\n"
            "record_bits 24\n"
            "swap_ab 0\n"
            "last_project 0\n");
}

TEST(SettingsFormat, RoundTrip) {
  // Each field differs from its default, so a pair the parser dropped would show up as a changed
  // line in the second text.
  Settings s;
  s.midi_in_mode = 1;
  s.midi_clock_in = 1;
  s.midi_clock_out = 0;
  s.midi_notes_out = 1;
  s.record_stems = 1;
  s.record_bits = 16;
  s.swap_ab = 1;
  s.last_project = 13;
  Settings read;
  ParseSettings(SerializeSettings(s), read);
  EXPECT_EQ(SerializeSettings(read), SerializeSettings(s));
}

TEST(SettingsFormat, ValuesAreBroughtIntoRange) {
  const struct {
    const char* text;
    // A member pointer lets one table check different int fields. The rows show three rules:
    // record_bits is 16 or else 24, so 20 gives 24; the switches turn nonzero into 1, even -4;
    // midi_in_mode and last_project clamp, so -1 gives 0 and 99 gives 15.
    int Settings::*field;
    int expected;
  } cases[] = {
      {"record_bits 20", &Settings::record_bits, 24},
      {"record_bits 16", &Settings::record_bits, 16},
      {"record_bits 0", &Settings::record_bits, 24},
      {"midi_in_mode 5", &Settings::midi_in_mode, 1},
      {"midi_in_mode -1", &Settings::midi_in_mode, 0},
      {"midi_clock_in -4", &Settings::midi_clock_in, 1},
      {"midi_clock_out 0", &Settings::midi_clock_out, 0},
      {"midi_notes_out 7", &Settings::midi_notes_out, 1},
      {"record_stems 2", &Settings::record_stems, 1},
      {"swap_ab 3", &Settings::swap_ab, 1},
      {"last_project 99", &Settings::last_project, 15},
      {"last_project -1", &Settings::last_project, 0},
      {"last_project 99999999999999999999", &Settings::last_project, 15},
      {"last_project -99999999999999999999", &Settings::last_project, 0},
      {"last_project +7", &Settings::last_project, 7},
      // Pairs need not be on lines of their own; CRLF and tabs are blanks.
      {"swap_ab 1 last_project 4", &Settings::last_project, 4},
      {"last_project\t5\r\n", &Settings::last_project, 5},
      // Unknown keys are skipped with their value.
      {"volume 3 last_project 6", &Settings::last_project, 6},
      // A later pair wins.
      {"last_project 2\nlast_project 3", &Settings::last_project, 3},
  };
  for (const auto& c : cases) {
    Settings s;
    ParseSettings(c.text, s);
    EXPECT_EQ(s.*c.field, c.expected) << c.text;
  }
}

TEST(SettingsFormat, UnreadableValueEndsTheParse) {
  const char* texts[] = {
      "midi_notes_out 1\nswap_ab on\nlast_project 5\n",
      "midi_notes_out 1\nswap_ab 1.5\nlast_project 5\n",
      "midi_notes_out 1\nswap_ab\n",
      "midi_notes_out 1\nswap_ab nan last_project 5\n",
  };
  for (const char* text : texts) {
    // Pairs before the bad value stay applied, its own field keeps the default, and nothing after
    // it is read, even on the same line. The leading 1 of 1.5 is not taken.
    Settings s;
    ParseSettings(text, s);
    EXPECT_EQ(s.midi_notes_out, 1) << text;
    EXPECT_EQ(s.swap_ab, 0) << text;
    EXPECT_EQ(s.last_project, 0) << text;
  }
}

TEST(SettingsFormat, AbsentKeysKeepTheirValues) {
  Settings s;
  // Non-default values, since a parser that reset the Settings first would otherwise go unnoticed.
  s.record_bits = 16;
  s.last_project = 9;
  s.midi_clock_out = 0;
  ParseSettings("swap_ab 1\n", s);
  EXPECT_EQ(s.swap_ab, 1);
  EXPECT_EQ(s.record_bits, 16);
  EXPECT_EQ(s.last_project, 9);
  EXPECT_EQ(s.midi_clock_out, 0);
  ParseSettings("", s);
  EXPECT_EQ(s.swap_ab, 1);
}

}  // namespace
}  // namespace talv
