#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/input_map.h"
#include "app/run_options.h"
#include "app/run_setup.h"
#include "support/scratch_dir.h"

namespace talv {
namespace {

using testing::ScratchDir;

TEST(AppMain, FuzzCountMustBeAPositiveWholeNumber) {
  struct Case {
    const char* text;
    int count;
  } cases[] = {{"3001", 3001}, {"1", 1},   {"0", 0},       {"-5", 0},  {"abc", 0},
               {"12x", 0},     {"", 0},    {nullptr, 0},   {"99999999999", 0}};
  for (const Case& c : cases) EXPECT_EQ(ParseFuzzCount(c.text), c.count) << (c.text ? c.text : "null");
}

TEST(AppMain, FuzzSeedIsAWholeNumberOrTheDefault) {
  struct Case {
    const char* text;
    uint32_t seed;
  } cases[] = {{"7", 7u},          {"4294967297", 1u}, {nullptr, kDefaultFuzzSeed},
               {"", kDefaultFuzzSeed}, {"-1", kDefaultFuzzSeed}, {"9x", kDefaultFuzzSeed}};
  for (const Case& c : cases) EXPECT_EQ(ParseFuzzSeed(c.text), c.seed) << (c.text ? c.text : "null");
  // Another seed, another sequence.
  FuzzInput a, b(7u);
  bool pressed;
  int differ = 0;
  for (int i = 0; i < 20; ++i) differ += a.Next(&pressed) != b.Next(&pressed);
  EXPECT_GT(differ, 0);
}

TEST(AppMain, BasePathLosesTrailingSeparatorsOnly) {
  EXPECT_EQ(TrimBasePath("/opt/talviren/"), "/opt/talviren");
  EXPECT_EQ(TrimBasePath("C:\\talviren\\\\"), "C:\\talviren");
  EXPECT_EQ(TrimBasePath("/"), ".");
  EXPECT_EQ(TrimBasePath(nullptr), ".");
}

TEST(AppMain, EmptyVariablesCountAsUnset) {
  setenv("TALVIREN_TEST_EMPTY", "", 1);
  setenv("TALVIREN_TEST_SET", "/tmp/x/", 1);
  EXPECT_EQ(EnvValue("TALVIREN_TEST_EMPTY"), nullptr);
  EXPECT_STREQ(EnvValue("TALVIREN_TEST_SET"), "/tmp/x/");
  EXPECT_EQ(EnvValue("TALVIREN_TEST_NEVER_SET"), nullptr);
}

TEST(AppMain, FuzzEdgesAlternatePressAndReleasePerButton) {
  FuzzInput fuzz;
  uint32_t state = 12345u;
  bool down[15] = {};
  for (int i = 0; i < 200; ++i) {
    state = state * 1664525u + 1013904223u;
    const int expected = static_cast<int>((state >> 16) % 15u);
    bool pressed;
    ASSERT_EQ(fuzz.Next(&pressed), expected);
    EXPECT_EQ(pressed, !down[expected]);
    down[expected] = pressed;
  }
}

TEST(AppMain, KeyAndControllerTables) {
  EXPECT_EQ(KeyToButton(SDLK_x), static_cast<int>(Button::A));
  EXPECT_EQ(KeyToButton(SDLK_z), static_cast<int>(Button::B));
  EXPECT_EQ(KeyToButton(SDLK_RSHIFT), static_cast<int>(Button::Select));
  EXPECT_EQ(KeyToButton(SDLK_SPACE), static_cast<int>(Button::Start));
  EXPECT_EQ(KeyToButton(SDLK_ESCAPE), static_cast<int>(Button::Menu));
  EXPECT_EQ(KeyToButton(SDLK_F1), -1);
  EXPECT_EQ(ControllerToButton(SDL_CONTROLLER_BUTTON_LEFTSTICK), static_cast<int>(Button::L2));
  EXPECT_EQ(ControllerToButton(SDL_CONTROLLER_BUTTON_LEFTSHOULDER), static_cast<int>(Button::L1));
  EXPECT_EQ(ControllerToButton(SDL_CONTROLLER_BUTTON_DPAD_RIGHT), static_cast<int>(Button::Right));
  EXPECT_EQ(ControllerToButton(SDL_CONTROLLER_BUTTON_GUIDE), static_cast<int>(Button::Menu));
  EXPECT_EQ(ControllerToButton(15), -1);
}

TEST(AppMain, TriggersSendOneEdgeEachWay) {
  TriggerButtons t;
  bool pressed = false;
  EXPECT_EQ(t.OnAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 12001, &pressed),
            static_cast<int>(Button::R2));
  EXPECT_TRUE(pressed);
  EXPECT_EQ(t.OnAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, &pressed), -1);
  EXPECT_EQ(t.OnAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 12000, &pressed),
            static_cast<int>(Button::R2));
  EXPECT_FALSE(pressed);
  EXPECT_EQ(t.OnAxis(SDL_CONTROLLER_AXIS_LEFTX, 30000, &pressed), -1);
}

// SDL drops to a driver without a screen when it finds no display; only a
// driver that SDL_VIDEODRIVER named may run that way.
TEST(AppMain, HeadlessDriverMustBeAskedFor) {
  struct Case {
    const char* driver;
    const char* requested;
    bool refused;
  } cases[] = {{"offscreen", nullptr, true},     {"offscreen", "", true},
               {"offscreen", "x11", true},       {"dummy", "dummyx", true},
               {"offscreen", "offscreen", false}, {"offscreen", "x11,offscreen", false},
               {"dummy", "DUMMY", false},        {"evdev", "wayland,evdev", false},
               {"evdev", nullptr, true},         {"x11", nullptr, false},
               {"wayland", "", false},           {"KMSDRM", nullptr, false},
               {nullptr, nullptr, false}};
  for (const Case& c : cases)
    EXPECT_EQ(UnaskedHeadlessDriver(c.driver, c.requested), c.refused)
        << (c.driver ? c.driver : "null") << " asked " << (c.requested ? c.requested : "null");
}

// Wayland is left out of SDL's probe only when it cannot connect; the other
// drivers keep their order.
TEST(AppMain, WaylandIsProbedOnlyWhenItCanConnect) {
  const std::vector<std::string> drivers = {"x11", "wayland", "KMSDRM", "offscreen"};
  struct Case {
    const char* socket;
    const char* display;
    const char* runtime_dir;
    const char* list;
  } cases[] = {{nullptr, nullptr, nullptr, "x11,KMSDRM,offscreen"},
               {nullptr, "wayland-1", "run/user/1000", "x11,KMSDRM,offscreen"},
               {"", "", "", "x11,KMSDRM,offscreen"},
               {nullptr, nullptr, "/run/user/1000", ""},
               {nullptr, "wayland-1", "/run/user/1000", ""},
               {nullptr, "/run/user/1000/wayland-1", nullptr, ""},
               {"5", nullptr, nullptr, ""}};
  for (const Case& c : cases)
    EXPECT_EQ(DriversWithoutDeadWayland(drivers, c.socket, c.display, c.runtime_dir), c.list)
        << (c.socket ? c.socket : "null") << " " << (c.display ? c.display : "null") << " "
        << (c.runtime_dir ? c.runtime_dir : "null");
}

TEST(AppMain, ScreenshotFolderIsMadeOrRefusedWithAReason) {
  ScratchDir dir("talviren_main");
  ASSERT_FALSE(dir.path.empty());
  std::string why;
  EXPECT_TRUE(MakeShotFolder(dir.path + "/new/deeper", &why));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path + "/new/deeper"));
  EXPECT_TRUE(MakeShotFolder(dir.path + "/new/deeper", &why)) << "an existing folder will do";

  std::ofstream(dir.path + "/file") << "x";
  for (const std::string& bad : {dir.path + "/file", dir.path + "/file/below"}) {
    why.clear();
    EXPECT_FALSE(MakeShotFolder(bad, &why)) << bad;
    EXPECT_FALSE(why.empty()) << bad;
  }
}

TEST(AppMain, FuzzBaseFolderIsFreshUnderTheTemporaryFolder) {
  ScratchDir dir;
  ASSERT_FALSE(dir.path.empty());
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  setenv("TMPDIR", dir.path.c_str(), 1);
  const std::string a = MakeFuzzBaseFolder(), b = MakeFuzzBaseFolder();
  if (old)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  EXPECT_EQ(std::filesystem::path(a).parent_path(), std::filesystem::path(dir.path));
  EXPECT_TRUE(std::filesystem::is_empty(a));
}

}  // namespace
}  // namespace talv
