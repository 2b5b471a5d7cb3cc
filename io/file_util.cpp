#include "io/file_util.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace talv {
namespace {

// A temporary is named target + kTemporaryOpen + six random letters or
// digits + kTemporaryClose: a form nobody types, so that start-up can remove
// exactly these and never a musician's "P01.tvn.tmp.backup".
constexpr std::string_view kTemporaryOpen = ".~talviren-save-";
constexpr std::string_view kTemporaryClose = "~";
constexpr std::size_t kTemporaryRandom = 6;
constexpr char kTemporaryChars[] =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kTemporaryTries = 100;

bool IsTemporaryChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Six random name characters; the kernel's generator, or a mix of time,
// process and a counter where it has none to give.
std::string TemporaryRandom() {
  unsigned char bytes[kTemporaryRandom];
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    static std::atomic<uint64_t> counter{0};
    uint64_t x = static_cast<uint64_t>(std::time(nullptr)) ^
                 (static_cast<uint64_t>(::getpid()) << 32) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15u);
    for (unsigned char& b : bytes) {
      x ^= x >> 29;
      x *= 0xBF58476D1CE4E5B9u;
      b = static_cast<unsigned char>(x >> 56);
    }
  }
  std::string out;
  for (unsigned char b : bytes) out.push_back(kTemporaryChars[b % (sizeof kTemporaryChars - 1)]);
  return out;
}

// Creates a fresh temporary beside `path`, exclusively and without following
// a link, with the mode the target has, or for a new target the mode the
// umask gives a new file. Its descriptor, or -1 with errno set.
int CreateTemporary(const std::string& path, std::string& temp) {
  struct stat target;
  const bool replacing = ::stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode);
  for (int i = 0; i < kTemporaryTries; ++i) {
    temp = path;
    temp.append(kTemporaryOpen).append(TemporaryRandom()).append(kTemporaryClose);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd >= 0 && replacing) ::fchmod(fd, target.st_mode & 07777);
    return fd;
  }
  errno = EEXIST;
  return -1;
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

FileError ReadError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return FileError::kMissing;
    case ELOOP:
    case ENXIO: return FileError::kNotAFile;  // a link loop, a socket
    default: return FileError::kUnreadable;
  }
}

}  // namespace

FileError WriteFailure(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return FileError::kFull;
    case EISDIR:
    case ENOTEMPTY:
    case EEXIST: return FileError::kNotAFile;  // a folder where the file goes
    case ENOENT:
    case ENOTDIR: return FileError::kMissing;  // no folder to write into
    case EROFS:
    case EACCES:
    case EPERM: return FileError::kReadOnly;
    default: return FileError::kFailed;
  }
}

namespace {

bool Fail(FileError* out, FileError error) {
  if (out) *out = error;
  return false;
}

}  // namespace

bool EnsureDirectory(const std::string& path, FileError* error) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  const int failure = ec.value();
  if (std::filesystem::is_directory(path, ec)) return true;
  return Fail(error, failure != 0 ? WriteFailure(failure) : FileError::kNotAFile);
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(status);
}

bool EntryExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

bool ReadWholeFile(const std::string& path, std::string& out, FileError* error) {
  // Non-blocking, so a FIFO cannot hold the open; the type check then turns
  // it and every other non-regular file away.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Fail(error, ReadError(errno));
  struct stat st;
  FileError problem = FileError::kNone;
  if (::fstat(fd, &st) != 0)
    problem = FileError::kUnreadable;
  else if (!S_ISREG(st.st_mode))
    problem = FileError::kNotAFile;
  else if (static_cast<unsigned long long>(st.st_size) > kMaxReadFileBytes)
    problem = FileError::kTooLarge;
  std::string text;
  char chunk[8192];
  while (problem == FileError::kNone) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) problem = FileError::kUnreadable;
    if (n <= 0) break;
    // Checked before appending: a file growing while read never passes the cap.
    if (text.size() + static_cast<std::size_t>(n) > kMaxReadFileBytes) {
      problem = FileError::kTooLarge;
    } else {
      text.append(chunk, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  if (problem != FileError::kNone) return Fail(error, problem);
  out.swap(text);
  return true;
}

bool WriteFileAtomic(const std::string& path, const std::string& text, FileError* error) {
  std::string temp;
  const int fd = CreateTemporary(path, temp);
  if (fd < 0) return Fail(error, WriteFailure(errno));
  bool ok = WriteAll(fd, text);
  // The data must be on the card before the rename makes it the target.
  ok = ok && ::fsync(fd) == 0;
  int failure = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  // rename() replaces the target in one step; the target is never removed
  // first, so a failure at any point leaves the previous file whole.
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    failure = errno;
  }
  if (ok) return true;
  ::unlink(temp.c_str());
  return Fail(error, WriteFailure(failure));
}

void RemoveStaleTemporaries(const std::string& path) {
  const std::filesystem::path target(path);
  const std::string prefix = target.filename().string() + std::string(kTemporaryOpen);
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(target.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() != prefix.size() + kTemporaryRandom + kTemporaryClose.size() ||
        name.compare(0, prefix.size(), prefix) != 0 || !name.ends_with(kTemporaryClose))
      continue;
    const auto random = name.begin() + static_cast<std::ptrdiff_t>(prefix.size());
    if (!std::all_of(random, random + kTemporaryRandom, IsTemporaryChar)) continue;
    std::error_code type_ec;
    if (entry.is_regular_file(type_ec) && !entry.is_symlink(type_ec))
      std::filesystem::remove(entry.path(), type_ec);
  }
}

std::string MoveAside(const std::string& path, FileError* error) {
  std::string target = path + ".unreadable";
  for (int k = 2; EntryExists(target); ++k) target = path + ".unreadable." + std::to_string(k);
  if (std::rename(path.c_str(), target.c_str()) == 0) return target;
  Fail(error, WriteFailure(errno));
  return std::string();
}

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace talv
