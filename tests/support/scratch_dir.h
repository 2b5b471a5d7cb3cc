#pragma once
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace talv::testing {

// A fresh folder under /tmp, removed with everything in it; the path is
// empty when none could be made.
struct ScratchDir {
  explicit ScratchDir(const std::string& prefix = "talviren") {
    std::string pattern = "/tmp/" + prefix + "_XXXXXX";
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string path;
};

}  // namespace talv::testing
