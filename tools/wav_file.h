#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/host.h"

namespace talv::tools {

inline void PutLittleEndian(FILE* f, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) std::fputc((v >> (8 * i)) & 0xFF, f);
}

// Writes the channels (of equal length) as a 16-bit WAV at the host rate.
// As the program's writer: silence, not full scale, for a non-finite sample.
inline bool WriteWav16(const std::string& path, const std::vector<const std::vector<float>*>& channels) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const uint32_t count = static_cast<uint32_t>(channels.size());
  const size_t frames = channels.empty() ? 0 : channels[0]->size();
  const uint32_t data = static_cast<uint32_t>(frames * count * 2);
  std::fwrite("RIFF", 1, 4, f);
  PutLittleEndian(f, 36 + data, 4);
  std::fwrite("WAVEfmt ", 1, 8, f);
  PutLittleEndian(f, 16, 4);
  PutLittleEndian(f, 1, 2);
  PutLittleEndian(f, count, 2);
  PutLittleEndian(f, kSampleRate, 4);
  PutLittleEndian(f, kSampleRate * count * 2, 4);
  PutLittleEndian(f, count * 2, 2);
  PutLittleEndian(f, 16, 2);
  std::fwrite("data", 1, 4, f);
  PutLittleEndian(f, data, 4);
  for (size_t i = 0; i < frames; ++i) {
    for (const std::vector<float>* channel : channels) {
      const float x = (*channel)[i];
      const float c = std::isfinite(x) ? std::fmax(-1.0f, std::fmin(1.0f, x)) : 0.0f;
      PutLittleEndian(f, static_cast<uint16_t>(static_cast<int16_t>(std::lrint(c * 32767.0f))), 2);
    }
  }
  // A write refused on the way (a full card) counts even when the last
  // flush goes through.
  const bool written = !std::ferror(f);
  return std::fclose(f) == 0 && written;
}

}  // namespace talv::tools
