/*
 * Brings the size fields of WAV headers back in line with the length of the file. RepairRecordings
 * first collects the paths, then removes each empty file or hands it to RepairWavSizes, which
 * checks the header, works out the whole frames held and writes only on a mismatch. The file's
 * length is taken as the truth and the header's sizes as the claim to correct. Nothing is kept
 * between calls.
 */
#include "io/wav_repair.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "io/wav_writer.h"

namespace talv {

namespace {

uint32_t Get16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; }
uint32_t Get32(const uint8_t* p) { return Get16(p) | Get16(p + 2) << 16; }

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Bytes per frame of a header as the recorder writes it; 0 for any other.
uint32_t CanonicalFrameBytes(const uint8_t* h) {
  if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0 ||
      std::memcmp(h + 12, "fmt ", 4) != 0 || Get32(h + 16) != 16 || Get16(h + 20) != 1 ||
      std::memcmp(h + 36, "data", 4) != 0)
    return 0;
  const uint32_t channels = Get16(h + 22), bits = Get16(h + 34), align = Get16(h + 32);
  // The frame size must agree with the other fields: 2 channels at 24 bits need 2 * 3 = 6. At
  // least one channel keeps the result above 0, so 0 can mean rejection and the caller never
  // divides by it.
  if (channels < 1 || (bits != 16 && bits != 24) || align != channels * (bits / 8)) return 0;
  return align;
}

bool IsWavName(const std::filesystem::path& p) { return p.extension() == ".wav"; }

}  // namespace

WavCheck RepairWavSizes(const std::string& path, uint32_t* frames) {
  constexpr int kHeader = WavWriter::kHeaderBytes;
  // Not following links and not waiting on a FIFO: only the file itself. A
  // read-only card still gets its files checked.
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = ::open(path.c_str(), O_RDWR | kFlags);
  const bool writable = fd >= 0;
  if (!writable) fd = ::open(path.c_str(), O_RDONLY | kFlags);
  if (fd < 0) return WavCheck::kNotOurs;
  struct stat st;
  uint8_t h[kHeader];
  uint32_t align = 0;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= kHeader &&
      ::pread(fd, h, kHeader, 0) == kHeader)
    align = CanonicalFrameBytes(h);
  if (align == 0) {
    ::close(fd);
    return WavCheck::kNotOurs;
  }
  const uint64_t held = static_cast<uint64_t>(st.st_size) - kHeader;
  // Division rounds down to whole frames: 1000 bytes held at 6 per frame give 166 frames, 996
  // bytes. The limit is applied first so that this size, and the size plus 36, fit in 32 bits.
  const uint64_t whole = std::min<uint64_t>(held, WavWriter::kMaxDataBytes) / align * align;
  const auto data = static_cast<uint32_t>(whole);
  if (frames) *frames = data / align;
  // Bytes past the 32-bit limit cannot be declared and stay, unread.
  const bool torn = held != whole && held <= WavWriter::kMaxDataBytes;
  if (Get32(h + 40) == data && Get32(h + 4) == data + 36 && !torn) {
    ::close(fd);
    return WavCheck::kSound;
  }
  Put32(h + 4, data + 36);
  Put32(h + 40, data);
  // A file opened read-only goes straight to kFailed. The cut comes before the header write, and
  // when it fails the header stays as it was.
  bool ok = writable && (!torn || ::ftruncate(fd, static_cast<off_t>(kHeader + whole)) == 0);
  ok = ok && ::pwrite(fd, h, kHeader, 0) == kHeader && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  return ok ? WavCheck::kRepaired : WavCheck::kFailed;
}

std::vector<WavRepair> RepairRecordings(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<WavRepair> out;
  // Gathered before anything is removed, so that the folders do not change while they are being
  // walked.
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    std::error_code type_ec;
    if (entry.is_symlink(type_ec)) continue;
    const fs::path& p = entry.path();
    if (entry.is_directory(type_ec) && p.filename().string().ends_with("_stems")) {
      for (const auto& stem : fs::directory_iterator(p, type_ec))
        if (IsWavName(stem.path())) files.push_back(stem.path());
    } else if (IsWavName(p)) {
      files.push_back(p);
    }
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& p : files) {
    WavRepair r{p.string(), WavCheck::kSound, 0};
    // A take killed between creating its file and writing its header.
    std::error_code size_ec;
    // Judged without following links, so a link to an empty file is not removed.
    const bool regular = fs::symlink_status(p, size_ec).type() == fs::file_type::regular;
    if (regular && fs::file_size(p, size_ec) == 0 && fs::remove(p, size_ec)) {
      r.result = WavCheck::kRemoved;
      out.push_back(r);
      continue;
    }
    r.result = RepairWavSizes(r.path, &r.frames);
    if (r.result == WavCheck::kRepaired || r.result == WavCheck::kFailed) out.push_back(r);
  }
  return out;
}

}  // namespace talv
