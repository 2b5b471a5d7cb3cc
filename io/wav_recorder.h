#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/block_sink.h"
#include "core/host.h"
#include "io/file_util.h"
#include "io/wav_writer.h"

namespace talv {

// Why a recording ended on its own (the writer thread stopped it).
enum class RecordStop : int { kNone = 0, kSizeLimit = 1, kWriteError = 2 };

// Why, in the interface's words; null for kNone.
const char* RecordStopText(RecordStop reason);

// Records the master mix and optionally the eight voice stems. The audio
// thread only copies blocks into a ring; a writer thread that lives while a
// recording runs drains it into the files every 20 ms.
class WavRecorder final : public BlockSink {
 public:
  static constexpr int kRingBlocks = 256;
  static constexpr int kBufferFloats = kBlockFrames * 2;                 // one stereo buffer
  static constexpr int kSlotFloats = kBufferFloats * (1 + kVoiceCount);  // mix, then voices 1..8
  static constexpr int kRate = kSampleRate;

  WavRecorder();
  ~WavRecorder();
  WavRecorder(const WavRecorder&) = delete;
  WavRecorder& operator=(const WavRecorder&) = delete;

  // Main thread. Returns the mix path (the running one when already
  // recording), or an empty text when the mix file cannot be created (then
  // `error`, when given, says why). Missing names make stems called "VOICE".
  std::string Start(const std::string& folder, bool stems, int bits,
                    const std::vector<std::string>& names = {}, FileError* error = nullptr);
  // Main thread: ends the recording and finishes every file.
  void Stop();

  // Audio thread, once per block: mix 192 frames per side, stems 8 x 192.
  // Never blocks, allocates or calls the system.
  void Push(const float* mix_left, const float* mix_right, const float* stems_left,
            const float* stems_right) override;

  std::unique_ptr<float[]> ring;
  std::atomic<int> write_index{0};
  std::atomic<int> read_index{0};
  std::atomic<bool> recording{false};
  std::atomic<bool> stems_enabled{false};
  std::atomic<int64_t> frames_written{0};
  std::atomic<int> dropped_blocks{0};
  // Why the last recording ended on its own or could not be finished;
  // cleared by Start.
  std::atomic<RecordStop> stopped_by{RecordStop::kNone};
  std::thread writer_thread;
  WavWriter mix_writer;
  WavWriter stem_writers[kVoiceCount];
  std::string path;

 private:
  void WriterLoop();
  // Writes all pending blocks; false when the recording cannot go on.
  bool Drain();
  // Every open file's header brought up to date.
  void UpdateHeaders();
  // After a failed write: every file cut to the frames all of them hold.
  void EvenOutFiles();
  // Stops the writer (running or ended on its own), waits out a Push in
  // flight and closes the files.
  void Finish();
  bool CloseFiles();
  // Records why the recording cannot go on and logs it.
  void Report(RecordStop reason);

  // Set by Push while it works on the ring, so that a stop can wait out the
  // one block in flight before a restart resets the counters.
  std::atomic<bool> pushing{false};
  // The writer's own run flag: cleared only once no Push can add a block, so
  // its last drain takes every block that was counted.
  std::atomic<bool> keep_writing{false};
  // Frames written since the headers were last brought up to date.
  int64_t frames_since_header = 0;
};

}  // namespace talv
