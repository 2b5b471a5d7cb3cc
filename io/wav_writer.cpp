#include "io/wav_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace talv {

namespace {

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

// Non-finite input (a blown-up filter) is stored as silence rather than as a
// full-scale click. Double keeps rint exact for 24-bit scaling.
int32_t Quantize(float x, double scale) {
  if (!std::isfinite(x)) return 0;
  double v = std::clamp(static_cast<double>(x), -1.0, 1.0);
  return static_cast<int32_t>(std::rint(v * scale));
}

}  // namespace

bool WavWriter::Open(const std::string& path, int channels_, int bits_, int rate_) {
  Close();
  open_error = EINVAL;
  if ((bits_ != 16 && bits_ != 24) || channels_ < 1 || channels_ > 16 || rate_ <= 0) return false;
  // Created exclusively: the writer never writes through a file or link that
  // was already there, and can remove what it made when the open fails.
  file = std::fopen(path.c_str(), "wbx");
  if (!file) {
    open_error = errno;
    return false;
  }
  channels = channels_;
  bits = bits_;
  rate = rate_;
  data_bytes = 0;
  failed = false;
  if (!WriteHeader()) {
    open_error = errno;
    std::fclose(file);
    file = nullptr;
    std::remove(path.c_str());
    return false;
  }
  return true;
}

bool WavWriter::HasRoom(int frames) const {
  uint64_t bytes = static_cast<uint64_t>(frames) * static_cast<uint64_t>(FrameBytes());
  return frames >= 0 && data_bytes + bytes <= kMaxDataBytes;
}

bool WavWriter::WriteFrames(const float* interleaved, int frames) {
  if (!file || failed || frames < 0 || !HasRoom(frames)) return false;
  const size_t samples = static_cast<size_t>(frames) * static_cast<size_t>(channels);
  const size_t bytes = static_cast<size_t>(frames) * static_cast<size_t>(FrameBytes());
  if (scratch.size() < bytes) scratch.resize(bytes);
  uint8_t* out = scratch.data();
  if (bits == 16) {
    for (size_t i = 0; i < samples; ++i, out += 2) {
      Put16(out, static_cast<uint32_t>(Quantize(interleaved[i], 32767.0)));
    }
  } else {
    for (size_t i = 0; i < samples; ++i, out += 3) {
      uint32_t v = static_cast<uint32_t>(Quantize(interleaved[i], 8388607.0));
      out[0] = static_cast<uint8_t>(v);
      out[1] = static_cast<uint8_t>(v >> 8);
      out[2] = static_cast<uint8_t>(v >> 16);
    }
  }
  // Flushed per call so that a full card shows up here, not at close, and
  // the count never includes bytes still sitting in the stream buffer.
  if (std::fwrite(scratch.data(), 1, bytes, file) != bytes || std::fflush(file) != 0) {
    failed = true;
    return false;
  }
  data_bytes += static_cast<uint32_t>(bytes);
  return true;
}

bool WavWriter::WriteHeader() {
  if (!file) return false;
  const uint32_t frame_bytes = static_cast<uint32_t>(FrameBytes());
  uint8_t h[kHeaderBytes];
  std::copy_n("RIFF", 4, h);
  Put32(h + 4, data_bytes + 36);
  std::copy_n("WAVE", 4, h + 8);
  std::copy_n("fmt ", 4, h + 12);
  Put32(h + 16, 16);
  Put16(h + 20, 1);
  Put16(h + 22, static_cast<uint32_t>(channels));
  Put32(h + 24, static_cast<uint32_t>(rate));
  Put32(h + 28, static_cast<uint32_t>(rate) * frame_bytes);
  Put16(h + 32, frame_bytes);
  Put16(h + 34, static_cast<uint32_t>(bits));
  std::copy_n("data", 4, h + 36);
  Put32(h + 40, data_bytes);
  // A failed write may have left part of a block behind the counted data.
  std::clearerr(file);
  bool ok = !failed || ftruncate(fileno(file), kHeaderBytes + static_cast<off_t>(data_bytes)) == 0;
  if (std::fseek(file, 0, SEEK_SET) != 0) return false;
  ok = std::fwrite(h, 1, kHeaderBytes, file) == kHeaderBytes && std::fflush(file) == 0 && ok;
  return std::fseek(file, 0, SEEK_END) == 0 && ok;
}

void WavWriter::CutTo(uint32_t frames) {
  const uint64_t bytes = static_cast<uint64_t>(frames) * static_cast<uint64_t>(FrameBytes());
  if (bytes < data_bytes) data_bytes = static_cast<uint32_t>(bytes);
  failed = true;
}

bool WavWriter::Close() {
  if (!file) return true;
  bool ok = WriteHeader();
  ok = std::fclose(file) == 0 && ok;
  file = nullptr;
  return ok;
}

}  // namespace talv
