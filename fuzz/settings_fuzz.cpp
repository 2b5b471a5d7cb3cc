// Any text reads into settings whose every field is in range, and those
// settings write and read back unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/settings_format.h"

namespace {

void Require(bool ok, const char* what) {
  // Aborting is what the fuzzer records as a crash, so the failing input is kept; the message
  // tells which check failed.
  if (ok) return;
  std::fprintf(stderr, "settings field out of range: %s\n", what);
  std::abort();
}

// The flags are plain ints, so a stray 2 or -1 from the text would show up here.
bool Flag(int v) { return v == 0 || v == 1; }

void CheckSettings(const talv::Settings& s) {
  Require(Flag(s.midi_in_mode) && Flag(s.midi_clock_in) && Flag(s.midi_clock_out) &&
              Flag(s.midi_notes_out) && Flag(s.record_stems) && Flag(s.swap_ab),
          "flags");
  Require(s.record_bits == 16 || s.record_bits == 24, "record_bits");
  Require(s.last_project >= 0 && s.last_project <= 15, "last_project");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy with its own length, so zero bytes inside the input stay part of the text.
  const std::string text(reinterpret_cast<const char*>(data), size);
  talv::Settings settings;
  talv::ParseSettings(text, settings);
  CheckSettings(settings);
  const std::string once = talv::SerializeSettings(settings);
  talv::Settings again;
  talv::ParseSettings(once, again);
  // The input itself need not match what is written; only text from already parsed settings must
  // come back the same.
  Require(talv::SerializeSettings(again) == once, "text stable after a round trip");
  return 0;
}
