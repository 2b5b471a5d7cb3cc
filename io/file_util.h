#pragma once
#include <cstddef>
#include <string>

namespace talv {

// Largest file ReadWholeFile accepts; projects and settings are far smaller.
constexpr std::size_t kMaxReadFileBytes = std::size_t{16} << 20;

// Why a file could not be read or written, for the message the musician sees.
enum class FileError {
  kNone,
  kMissing,     // nothing there, or no folder to write into
  kNotAFile,    // a folder, FIFO, device or link loop where a file belongs
  kTooLarge,    // above kMaxReadFileBytes
  kUnreadable,  // there, but reading it failed
  kFull,        // no space left, or the file-size limit
  kReadOnly,    // the card or folder refuses writes
  kFailed,      // any other error of the card
};

// Why a write failed, from the system's error number.
FileError WriteFailure(int error);

// Creates the folder and missing parents; true when it is a folder
// afterwards, else `error`, when given, says why.
bool EnsureDirectory(const std::string& path, FileError* error = nullptr);
// True when the path names an existing file system object of any type.
bool FileExists(const std::string& path);
// True when the path itself exists, even as a dangling or looping link.
bool EntryExists(const std::string& path);
// Replaces `out` with the whole file; false when it cannot be read, is not a
// regular file (a folder, a FIFO, a device) or is larger than
// kMaxReadFileBytes (then `out` is untouched and `error`, when given, says
// why). Never blocks on the opening.
bool ReadWholeFile(const std::string& path, std::string& out, FileError* error = nullptr);
// Writes through a temporary file of a fresh name beside the target (created
// exclusively, so a link placed there is never followed) that then replaces
// the target, keeping the target's mode (a new file gets the umask's); on
// failure the previous target is left as it was and `error`, when given, says
// why.
bool WriteFileAtomic(const std::string& path, const std::string& text,
                     FileError* error = nullptr);
// Removes the temporary files that WriteFileAtomic of `path`, killed
// half-way, left beside it (regular files of exactly its temporaries' name
// form); files of any other name stay.
void RemoveStaleTemporaries(const std::string& path);
// Renames `path` to path + ".unreadable" (or ".unreadable.2" and so on when
// that is taken); the new path, or the empty text when it could not move
// (then `error`, when given, says why).
std::string MoveAside(const std::string& path, FileError* error = nullptr);
// Past the file-size limit (ulimit -f) a write then fails with EFBIG, which
// the writers handle like a full card, instead of the signal ending the
// program. Called once at start.
void IgnoreFileSizeSignal();

}  // namespace talv
