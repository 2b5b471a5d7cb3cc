#include "io/file_util.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace talv {

bool EnsureDirectory(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return std::filesystem::is_directory(path, ec);
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(status);
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::string text;
  char chunk[8192];
  bool ok = true;
  for (;;) {
    const std::size_t n = std::fread(chunk, 1, sizeof chunk, f);
    // Checked before appending so a huge file never grows the buffer past the cap.
    if (text.size() + n > kMaxReadFileBytes) {
      ok = false;
      break;
    }
    text.append(chunk, n);
    if (n < sizeof chunk) {
      // A folder opens fine on Linux and only fails here.
      ok = !std::ferror(f);
      break;
    }
  }
  std::fclose(f);
  if (ok) out.swap(text);
  return ok;
}

bool WriteFileAtomic(const std::string& path, const std::string& text) {
  const std::string temp = path + ".tmp";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = std::fflush(f) == 0 && ok;
  // The data must be on the card before the rename makes it the target.
  ok = ok && ::fsync(::fileno(f)) == 0;
  ok = std::fclose(f) == 0 && ok;
  // rename() replaces the target in one step; the target is never removed
  // first, so a failure at any point leaves the previous file whole.
  if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(temp.c_str());
  return ok;
}

}  // namespace talv
