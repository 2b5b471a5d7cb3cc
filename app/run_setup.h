#pragma once
#include <strings.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace talv {

// True when SDL runs on a video driver without a screen (offscreen, dummy,
// evdev) that SDL_VIDEODRIVER (`requested`, a comma-separated list, may be
// null) did not name: SDL falls back to such a driver when it finds no
// display, and the program would then run unseen.
inline bool UnaskedHeadlessDriver(const char* driver, const char* requested) {
  if (!driver || (strcasecmp(driver, "offscreen") != 0 && strcasecmp(driver, "dummy") != 0 &&
                  strcasecmp(driver, "evdev") != 0))
    return false;
  const std::string list = requested ? requested : "";
  for (size_t start = 0;;) {
    const size_t end = list.find(',', start);
    if (strcasecmp(list.substr(start, end - start).c_str(), driver) == 0) return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

// SDL's video drivers (`drivers`, in its order of trying) as a list for
// SDL_VIDEODRIVER without "wayland", when the Wayland library cannot connect:
// no socket handed over (`socket`), and neither `display` nor `runtime_dir`
// an absolute path. Its probe would only print the library's complaint about
// XDG_RUNTIME_DIR before the program could say that no display was found.
// Empty when Wayland may connect: SDL then tries every driver as usual.
inline std::string DriversWithoutDeadWayland(const std::vector<std::string>& drivers,
                                             const char* socket, const char* display,
                                             const char* runtime_dir) {
  const auto absolute = [](const char* path) { return path && path[0] == '/'; };
  if ((socket && *socket) || absolute(display) || absolute(runtime_dir)) return "";
  std::string list;
  for (const std::string& d : drivers) {
    if (strcasecmp(d.c_str(), "wayland") == 0) continue;
    if (!list.empty()) list += ',';
    list += d;
  }
  return list;
}

// Whether the base folder the player chose is there; false, with the
// reason, when it is not. It is never made: a mistyped or unmounted card's
// folder would quietly take the autosave while the projects lie elsewhere.
inline bool HomeFolderThere(const std::string& folder, std::string* why) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(folder, ec);
  if (std::filesystem::is_directory(status)) return true;
  if (status.type() == std::filesystem::file_type::not_found)
    *why = "does not exist";
  else if (status.type() == std::filesystem::file_type::none)
    *why = "cannot be reached: " + ec.message();
  else
    *why = "is not a folder";
  return false;
}

// Makes the screenshot folder and its parents; false, with the reason, when
// it cannot be made or names something that is not a folder.
inline bool MakeShotFolder(const std::string& folder, std::string* why) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!ec && std::filesystem::is_directory(folder, ec)) return true;
  *why = ec ? ec.message() : "not a folder";
  return false;
}

// A fresh, private folder under the system's temporary folder (TMPDIR, else
// /tmp) for fuzz mode's projects, settings and recordings; empty when none
// could be made.
inline std::string MakeFuzzBaseFolder() {
  std::error_code ec;
  std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
  if (ec) tmp = "/tmp";
  const std::string pattern = (tmp / "talviren_fuzz_XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  return mkdtemp(name.data()) ? std::string(name.data()) : std::string();
}

}  // namespace talv
