#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/host.h"

namespace talv {

// One PCM WAV file with the canonical 44-byte header, 16 or 24 bits, written
// sequentially; the header is written at open, brought up to date whenever
// the owner asks (the recorder does every second) and at close, so a file cut
// off by a crash still parses with all but its last moments.
class WavWriter {
 public:
  static constexpr int kHeaderBytes = 44;
  // The RIFF size field holds data + 36 in 32 bits.
  static constexpr uint32_t kMaxDataBytes = 0xFFFFFFFFu - 36u;

  WavWriter() = default;
  ~WavWriter() { Close(); }
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Finishes a file still open, then creates `path`, which must not exist
  // yet; false when it cannot be created, the format is not 16/24-bit PCM or
  // the header does not reach it (then nothing is left behind).
  bool Open(const std::string& path, int channels, int bits, int rate);
  // False when not every frame reached the file: no file, the size limit, or
  // a write error. Only bytes the file accepted are counted; after a write
  // error the writer refuses further frames.
  bool WriteFrames(const float* interleaved, int frames);
  // Whether `frames` more frames still fit below the 32-bit size limit.
  bool HasRoom(int frames) const;
  // Rewrites the header with the current size and returns to the end.
  bool WriteHeader();
  uint32_t Frames() const { return data_bytes / static_cast<uint32_t>(FrameBytes()); }
  // Forgets every frame after the first `frames`; the next header write cuts
  // the file there and no frame is accepted after it.
  void CutTo(uint32_t frames);
  // Header rewritten, file closed; false when either failed. True without a file.
  bool Close();
  bool IsOpen() const { return file != nullptr; }
  int FrameBytes() const { return channels * (bits / 8); }

  std::FILE* file = nullptr;
  int channels = 2;
  int bits = 24;
  int rate = kSampleRate;
  uint32_t data_bytes = 0;
  bool failed = false;
  int open_error = 0;  // the system's error number when Open last failed
  std::vector<uint8_t> scratch;
};

}  // namespace talv
