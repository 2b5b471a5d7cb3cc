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
// Replaces `out` with the whole file; false when it cannot be read or is
// larger than kMaxReadFileBytes (then `out` is untouched).
bool ReadWholeFile(const std::string& path, std::string& out);
// Writes through a temporary file that then replaces the target; on failure
// the previous target is left as it was.
bool WriteFileAtomic(const std::string& path, const std::string& text);

}  // namespace talv
