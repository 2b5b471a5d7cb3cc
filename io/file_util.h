#pragma once
#include <cstddef>
#include <string>

namespace talv {

// Largest file ReadWholeFile accepts; projects and settings are far smaller.
constexpr std::size_t kMaxReadFileBytes = std::size_t{16} << 20;

// Creates the folder and missing parents; true when it is a folder afterwards.
bool EnsureDirectory(const std::string& path);
// True when the path names an existing file system object of any type.
bool FileExists(const std::string& path);
// True when the path itself exists, even as a dangling or looping link.
bool EntryExists(const std::string& path);
// Replaces `out` with the whole file; false when it cannot be read, is not a
// regular file (a folder, a FIFO, a device) or is larger than
// kMaxReadFileBytes (then `out` is untouched). Never blocks on the opening.
bool ReadWholeFile(const std::string& path, std::string& out);
// Writes through a temporary file of a fresh name beside the target (created
// exclusively, so a link placed there is never followed) that then replaces
// the target; on failure the previous target is left as it was.
bool WriteFileAtomic(const std::string& path, const std::string& text);
// Removes the temporary files that WriteFileAtomic of `path`, killed
// half-way, left beside it; files of any other name stay.
void RemoveStaleTemporaries(const std::string& path);
// Renames `path` to path + ".unreadable" (or ".unreadable.2" and so on when
// that is taken); the new path, or the empty text when it could not move.
std::string MoveAside(const std::string& path);
// Past the file-size limit (ulimit -f) a write then fails with EFBIG, which
// the writers handle like a full card, instead of the signal ending the
// program. Called once at start.
void IgnoreFileSizeSignal();

}  // namespace talv
