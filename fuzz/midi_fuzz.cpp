// Feeds arbitrary bytes to the MIDI input parser and checks that every
// message it hands on is well formed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "io/midi_io.h"

namespace {

int DataBytes(uint8_t status) {
  if (status >= 0xF8) return 0;
  if (status >= 0xC0 && status <= 0xDF) return 1;
  if (status < 0xF0) return 2;
  if (status == 0xF1 || status == 0xF3) return 1;
  if (status == 0xF2) return 2;
  std::abort();  // no other status is ever handed on
}

bool SameState(const talv::MidiParser& x, const talv::MidiParser& y) {
  return x.running_status == y.running_status && x.data_count == y.data_count &&
         x.in_sysex == y.in_sysex && std::memcmp(x.data, y.data, sizeof(x.data)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  talv::MidiParser parser;
  talv::EventQueue queue;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t b = data[i];
    const talv::MidiParser before = parser;
    talv::EngineEvent e;
    const bool done = parser.Parse(b, &e);
    if (parser.data_count < 0 || parser.data_count > 1) std::abort();
    if (b >= 0xF8) {
      // Real-time bytes pass at once and leave the parser state alone.
      if (!done || e.a != b || e.b != 0 || e.c != 0 || !SameState(before, parser)) std::abort();
    }
    if (!done) continue;
    if (e.type != talv::EngineEventType::MidiIn || e.voice != 0 || e.a < 0x80) std::abort();
    if (b < 0xF8 && e.a >= 0xF8) std::abort();
    const int n = DataBytes(e.a);
    if (e.b > 0x7F || e.c > 0x7F) std::abort();
    if ((n < 1 && e.b != 0) || (n < 2 && e.c != 0)) std::abort();
    // A completed message ends with the data byte just read.
    if (n > 0 && b != (n == 2 ? e.c : e.b)) std::abort();
    queue.Push(e);
    talv::EngineEvent drained;
    queue.PopUpTo(queue.Written(), &drained);
  }
  return 0;
}
