#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/audio_output.h"
#include "app/input_map.h"
#include "app/run_options.h"
#include "app/run_setup.h"
#include "core/relaxed.h"
#include "support/page_probe.h"
#include "support/scratch_dir.h"
#include "ui/text_fit.h"
#include "ui/widgets.h"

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

// Only a value that says no keeps the program full screen.
TEST(AppMain, WindowedAsksForAWindowUnlessItSaysNo) {
  struct Case {
    const char* text;
    bool window;
  } cases[] = {{"1", true},      {"yes", true},   {"true", true},  {"2", true},
               {"0", false},     {"no", false},   {"FALSE", false}, {"Off", false},
               {"", false},      {nullptr, false}};
  for (const Case& c : cases) EXPECT_EQ(WantsWindow(c.text), c.window) << (c.text ? c.text : "null");
}

// A chosen base folder must be there; what is missing or not a folder is
// named, never made.
TEST(AppMain, HomeFolderMustBeThere) {
  ScratchDir dir("talviren_home");
  ASSERT_FALSE(dir.path.empty());
  std::ofstream(dir.path + "/file") << "x";
  struct Case {
    std::string folder;
    const char* why;  // null: there
  } cases[] = {{dir.path, nullptr},
               {dir.path + "/", nullptr},
               {dir.path + "/missing", "does not exist"},
               {dir.path + "/missing/deeper", "does not exist"},
               {dir.path + "/file", "is not a folder"}};
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(HomeFolderThere(c.folder, &why), c.why == nullptr) << c.folder;
    EXPECT_EQ(why, c.why ? c.why : "") << c.folder;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path + "/missing"));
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

// Where no audio device opens, the player is told why and that the program
// runs on, and the groovebox keeps time on its own clock: START plays at the
// project's tempo, the steps advance and MIDI clock goes out at the pace of
// the steady clock.
TEST(AppMain, WithoutAnAudioDeviceTheMusicKeepsTime) {
  using namespace testing;
  using Clock = std::chrono::steady_clock;
  constexpr float kBpm = 240.0f;
  AppRig r;
  ASSERT_TRUE(EnsureFonts(r));
  Store(r.project().bpm, kBpm);
  ASSERT_EQ(r.settings().midi_clock_out, 1);

  const char* driver = std::getenv("SDL_AUDIODRIVER");
  const std::string saved = driver ? driver : "";
  setenv("SDL_AUDIODRIVER", "talviren_no_such_driver", 1);
  AudioOutput out;
  ::testing::internal::CaptureStderr();
  const bool opened = out.Open(&r.engine(), r.app.get());
  const std::string log = ::testing::internal::GetCapturedStderr();
  if (driver)
    setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
  else
    unsetenv("SDL_AUDIODRIVER");
  ASSERT_FALSE(opened);
  EXPECT_NE(r.app->audio_failure.find("talviren_no_such_driver"), std::string::npos);
  EXPECT_EQ(log, "[talviren] audio failed: " + r.app->audio_failure +
                     "\n[talviren] runs on without sound and keeps time: the sequencer, MIDI out "
                     "and recordings work as with a device\n");
  EXPECT_EQ(r.app->toast_text, "NO AUDIO DEVICE");

  // MIDI clocks (24 a beat) after the start, counted as they come out.
  bool started = false;
  long clocks = 0;
  const auto count_clocks = [&] {
    for (MidiOutMessage m; r.engine().midi_out.Pop(&m);) {
      started |= m == MakeMidiOut(1, 0xFA);
      clocks += started && m == MakeMidiOut(1, 0xF8);
    }
  };
  r.Tap(Button::Start);
  const auto give_up = Clock::now() + std::chrono::seconds(10);
  while (!(clocks > 0 && r.engine().track_step[0].load() >= 2) && Clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    count_clocks();
  }
  EXPECT_TRUE(r.engine().playing.load());
  EXPECT_GE(r.engine().track_step[0].load(), 2);
  EXPECT_TRUE(started) << "MIDI start";
  ASSERT_GT(clocks, 0) << "MIDI clock after the start";

  // The pace: clocks over the steady clock's time between two readings two
  // seconds apart, where a reading's lag of up to a pull barely counts. A
  // loaded machine may stall the clock thread, which then plays on from
  // where it is, as a device after an underrun, losing that time: one
  // window in three must keep time.
  const double per_second = kBpm / 60.0 * 24.0;
  double pace = 0.0;
  for (int window = 0; window < 3 && std::abs(pace - 1.0) > 0.03; ++window) {
    count_clocks();
    const long from = clocks;
    const auto begin = Clock::now();
    while (Clock::now() - begin < std::chrono::seconds(2)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      count_clocks();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    pace = static_cast<double>(clocks - from) / seconds / per_second;
  }
  EXPECT_NEAR(pace, 1.0, 0.03) << "MIDI clocks per second over the expected " << per_second;

  // The header's tempo chip, left of the CPU and MIDI chips.
  r.Draw();
  float right = 632.0f;
  for (const char* chip : {"CPU 0%", "MIDI -", "240.0 BPM"})
    right -= r.canvas.TextWidth(kMono, chip, 10.0f) + 15.0f;
  EXPECT_TRUE(TextAt(r, kMono, "240.0 BPM", kColourAccent, kColourChip, kAlignLeft, 10, right + 10, 7));

  // Why, under the SYS page's credits.
  r.app->SetPage(static_cast<int>(Page::Sys));
  r.Draw();
  EXPECT_TRUE(TextAt(r, kMono, "NO AUDIO DEVICE - RUNS SILENT", kColourRed, kColourPanel, kAlignLeft,
                     8.5f, 436, 400));
  EXPECT_TRUE(TextAt(r, kMono, "Audio target 'talviren_no_such_driver'", kColourDim, kColourPanel,
                     kAlignLeft, 8.5f, 436, 413));
  EXPECT_TRUE(TextAt(r, kMono, "not available", kColourDim, kColourPanel, kAlignLeft, 8.5f, 436, 426));
  out.Close();
}

// The clock keeps a device's pace: a pull that ends late is followed at
// once, but after a stall the missed pulls are not made up in a burst.
TEST(AppMain, AudioClockMakesUpALatePullButNoStall) {
  using std::chrono::milliseconds;
  const AudioClock::TimePoint due{};
  const auto period = AudioClock::kPeriod;
  EXPECT_EQ(period.count(), 10'666'666);
  // On time: the next one a period on.
  EXPECT_EQ(AudioClock::NextPull(due, due + milliseconds(2)), due + period);
  // Late by less than a period: still due a period on, that is at once.
  EXPECT_EQ(AudioClock::NextPull(due, due + period + milliseconds(5)), due + period);
  // Stalled for a second: due now, and then a period apart again.
  const auto now = due + milliseconds(1000);
  EXPECT_EQ(AudioClock::NextPull(due, now), now);
  EXPECT_EQ(AudioClock::NextPull(now, now + milliseconds(1)), now + period);
}

// SDL may fail without giving a reason: the SYS page still says why there
// is no sound.
TEST(AppMain, SilenceIsShownWithoutAReason) {
  using namespace testing;
  AppRig r;
  ASSERT_TRUE(EnsureFonts(r));
  r.app->no_audio_device = true;
  r.app->SetPage(static_cast<int>(Page::Sys));
  r.Draw();
  EXPECT_TRUE(TextAt(r, kMono, "NO AUDIO DEVICE - RUNS SILENT", kColourRed, kColourPanel, kAlignLeft,
                     8.5f, 436, 400));
}

// A reason too long for the panel keeps to its three lines and its width,
// and shows where it was cut.
TEST(AppMain, AudioFailureKeepsToThePanel) {
  testing::AppRig r;
  ASSERT_TRUE(testing::EnsureFonts(r));
  r.canvas.Bind(r.pixels.data(), r.width, r.height, r.width);
  const std::string why =
      "ALSA: Couldn't open audio device: No such file or directory, and a reason that goes on "
      "and on beyond any panel's room with averyveryveryveryveryveryveryveryverylongword";
  const std::vector<std::string> lines = WrapText(r.canvas, FontFace::Mono, 8.5f, why, 188.0f, 3);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "ALSA: Couldn't open audio device: No");
  for (const std::string& line : lines) EXPECT_LE(r.canvas.TextWidth(FontFace::Mono, line, 8.5f), 188.0f);
  EXPECT_EQ(lines[2].back(), '.');
  EXPECT_EQ(WrapText(r.canvas, FontFace::Mono, 8.5f, "", 188.0f, 3).size(), 0u);
}

}  // namespace
}  // namespace talv
