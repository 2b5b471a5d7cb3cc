// Linked into every test executable: tests run headless and find the
// repository's assets whether started by CTest or by hand.
#include <cstdlib>

namespace {

struct TestEnvironment {
  TestEnvironment() {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("TALVIREN_SOURCE", TALV_SOURCE_DIR, 0);
  }
} g_environment;

}  // namespace
