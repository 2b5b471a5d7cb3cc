#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace talv {

enum class WavCheck {
  kSound,     // the header's sizes match the file
  kRepaired,  // they did not, and now do
  kNotOurs,   // no canonical 44-byte PCM header, or not a regular file: left alone
  kFailed,    // the sizes disagree but could not be rewritten
  kRemoved,   // an empty file (cut off before its header): removed
};

// A recording cut off before its header was brought up to date (the program
// killed, the power lost) holds more audio than its header declares. Sets
// the RIFF and data sizes of a canonical PCM WAV to the whole frames the file
// holds, cutting off a torn last frame; `frames`, when given, receives the
// frame count.
WavCheck RepairWavSizes(const std::string& path, uint32_t* frames = nullptr);

struct WavRepair {
  std::string path;
  WavCheck result;
  uint32_t frames;
};

// RepairWavSizes on every ".wav" in `folder` and in its "_stems" folders,
// after removing the empty ones, which hold nothing a player could open; the
// files it repaired, could not repair or removed, in name order.
std::vector<WavRepair> RepairRecordings(const std::string& folder);

}  // namespace talv
