#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/event_queue.h"

namespace talv {

// Running-status parser of one input stream. Works on its own, without any
// device, so it can be fed from tests and fuzzers.
struct MidiParser {
  // Returns true when `b` completes a message (or is a real-time byte) and
  // fills `out` with the MidiIn event for it.
  bool Parse(uint8_t b, EngineEvent* out);

  uint8_t running_status = 0;  // 0 = none
  uint8_t data[2] = {};
  int data_count = 0;
  bool in_sysex = false;
};

// One open port.
struct MidiDevice {
  int fd = -1;
  std::string name;  // the device file's name, e.g. midiC1D0
  bool readable = false;
  bool writable = false;
  MidiParser parser;
  int full_passes = 0;  // read passes in a row that used the whole budget
};

// Finds and opens the raw MIDI ports, turns their input into MidiIn events and
// writes the engine's queued output to every port, on one thread that polls
// once a millisecond.
class MidiIo {
 public:
  static constexpr int64_t kDefaultRescanIntervalNs = 2'000'000'000;

  // Scans "/dev/snd" for "midiC*" entries and then /dev/midi0..3.
  MidiIo();
  MidiIo(std::string device_folder, std::vector<std::string> extra_paths);
  ~MidiIo();
  MidiIo(const MidiIo&) = delete;
  MidiIo& operator=(const MidiIo&) = delete;

  // Input goes to `events` (the engine's command queue), output comes from
  // `out` (the engine's MIDI output queue).
  void Start(EventQueue* events, MidiOutQueue* out);
  // Harmless when not started or already stopped.
  void Stop();
  std::string StatusText() const;

  // Least time between two scans that a failing port or an empty list
  // asks for; a set `rescan` flag scans at once. Call before Start.
  void SetRescanInterval(int64_t ns) { rescan_interval_ns_ = ns; }

  // MIDI thread only.
  void Run();
  void Rescan();
  void ParseByte(int device, uint8_t b);

  std::atomic<bool> stop{false};
  std::atomic<bool> rescan{true};
  std::atomic<int> device_count{0};

 private:
  void CloseAll();
  bool PollInput();
  void DrainOutput();
  void DropFailed(const std::vector<bool>& failed);
  void PublishStatus();

  std::string device_folder_;
  std::vector<std::string> extra_paths_;
  int64_t rescan_interval_ns_ = kDefaultRescanIntervalNs;

  EventQueue* events_ = nullptr;
  MidiOutQueue* out_ = nullptr;
  std::thread thread_;

  mutable std::mutex status_mutex_;
  std::string status_text_ = "NO MIDI DEVICE";
  std::vector<MidiDevice> devices_;
};

}  // namespace talv
