#pragma once
#include <atomic>
#include <cstdint>

namespace talv {

enum class EngineEventType : uint8_t {
  NoteOn = 0,
  NoteOff = 1,
  AllNotesOff = 2,
  Play = 3,
  Stop = 4,
  TogglePlay = 5,
  Continue = 6,
  MidiIn = 7,
  SelectPattern = 8,
};

struct EngineEvent {
  EngineEventType type;
  uint8_t voice;
  uint8_t a;
  uint8_t b;
  uint8_t c;
};

// Many producers (main, interface, MIDI thread) serialise on a spin flag;
// the audio thread is the only consumer and never touches the flag.
class EventQueue {
 public:
  static constexpr int kSize = 1024;
  void Push(const EngineEvent& e);
  // Consumer side: the count of records written, read once per drain.
  uint64_t Written() const { return write_count.load(std::memory_order_acquire); }
  bool PopUpTo(uint64_t limit, EngineEvent* e);

  EngineEvent entries[kSize] = {};
  std::atomic<uint64_t> write_count{0};
  std::atomic<uint64_t> read_count{0};
  std::atomic<uint8_t> busy{0};
};

using MidiOutMessage = uint32_t;

inline MidiOutMessage MakeMidiOut(int length, int status, int data1 = 0, int data2 = 0) {
  return static_cast<uint32_t>(length) | static_cast<uint32_t>(status & 0xFF) << 8 |
         static_cast<uint32_t>(data1 & 0xFF) << 16 | static_cast<uint32_t>(data2 & 0xFF) << 24;
}

// One producer (the audio thread), one consumer (the MIDI thread).
class MidiOutQueue {
 public:
  static constexpr int kSize = 1024;
  void Push(MidiOutMessage m);
  bool Pop(MidiOutMessage* m);

  std::atomic<MidiOutMessage> entries[kSize] = {};
  std::atomic<uint64_t> write_count{0};
  std::atomic<uint64_t> read_count{0};
};

}  // namespace talv
