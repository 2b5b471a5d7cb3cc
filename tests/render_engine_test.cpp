// The render tool hands the engines what the program would: values out of
// range limited, values that are no finite number replaced by the default.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "support/file_size_cap.h"
#include "support/scratch_dir.h"
#include "support/signal.h"

namespace talv::testing {
namespace {

struct Rendered {
  int status = -1;  // the exit status; -1 when it did not exit (a signal)
  std::string messages;   // standard output and error
  std::vector<float> left;  // the rendered file's left channel
};

class RenderEngineTool : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(scratch_.path.empty()); }

  // Runs the tool with `args`; OUT in them names a file in the test's folder.
  Rendered Run(std::string args, const std::string& out) {
    for (size_t at; (at = args.find("OUT")) != std::string::npos;) args.replace(at, 3, "\"" + out + "\"");
    const std::string command =
        std::string(RENDER_EMULATOR) + " \"" + RENDER_ENGINE + "\" " + args + " 2>&1";
    Rendered run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 256> chunk;
    while (fgets(chunk.data(), chunk.size(), pipe)) run.messages += chunk.data();
    const int ended = pclose(pipe);
    run.status = ended != -1 && WIFEXITED(ended) ? WEXITSTATUS(ended) : -1;
    return run;
  }

  // Renders half a second of voice 1 (vornel) with one note and `args`.
  Rendered Render(const std::string& args) {
    const std::string wav = (dir_ / ("r" + std::to_string(runs_++) + ".wav")).string();
    Rendered run = Run("1 OUT 0.5 note=0:60 " + args, wav);
    std::ifstream in(wav, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    for (size_t i = 44; i + 4 <= bytes.size(); i += 4) {
      const auto lo = static_cast<uint8_t>(bytes[i]), hi = static_cast<uint8_t>(bytes[i + 1]);
      run.left.push_back(static_cast<int16_t>(lo | hi << 8) / 32768.0f);
    }
    return run;
  }

  ScratchDir scratch_{"talv_render_engine"};
  const std::filesystem::path dir_ = scratch_.path;
  int runs_ = 0;
};

TEST_F(RenderEngineTool, HostileValuesAreLimitedOrDefaultedAndReported) {
  const struct {
    const char* args;
    const char* same_as;   // the render these values must give
    const char* messages;  // lines expected, in order, one per changed value
  } cases[] = {
      {"DECAY=inf AUX=nan", "", "DECAY=inf: value is not a finite number, 0.5 used\n"
                                "AUX=nan: value is not a finite number, 0 used\n"},
      {"MODEL=0.30435 \"TIMBRE ENV=5\" TIMBRE=-3", "MODEL=0.30435 \"TIMBRE ENV=1\" TIMBRE=0",
       "TIMBRE ENV=5: value limited to 0..1, 1 used\nTIMBRE=-3: value limited to 0..1, 0 used\n"},
      {"HARMONICS=lots pitch=nan", "", "HARMONICS=lots: value is not a finite number, 0.5 used\n"
                                       "pitch=nan: value is not a finite number, 60 used\n"},
      {"note=0.1:300:0.1:7", "note=0.1:127:0.1:1",
       "note=0.1:300:0.1:7: note limited to 0..127, 127 used\n"
       "note=0.1:300:0.1:7: velocity limited to 0..1, 1 used\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Rendered hostile = Render(c.args);
    EXPECT_EQ(hostile.status, 0);
    EXPECT_EQ(hostile.messages, c.messages);
    ASSERT_GT(hostile.left.size(), 20000u);
    // Audible, below full scale: neither silence nor a NaN written as a wall.
    EXPECT_GT(RmsDb(hostile.left), -40.0);
    EXPECT_LT(PeakDb(hostile.left), -0.5);
    const Rendered sane = Render(c.same_as);
    EXPECT_EQ(sane.messages, "");
    EXPECT_EQ(hostile.left, sane.left);
  }
}

// What the tool cannot render as asked it refuses, saying why, with a
// non-zero exit and no file: never an abort, an empty WAV or a silent drop.
TEST_F(RenderEngineTool, ImpossibleRequestsAreRefused) {
  const struct {
    const char* args;
    const char* message;
  } cases[] = {
      {"1 OUT 3e9", "SECONDS must be a number of seconds from one frame (1/48000) to 300, not 3e9\n"},
      {"1 OUT 1e30", "SECONDS must be a number of seconds from one frame (1/48000) to 300, not 1e30\n"},
      {"demo OUT 1e30", "SECONDS must be a number of seconds from one frame (1/48000) to 300, not 1e30\n"},
      {"1 OUT -2", "SECONDS must be a number of seconds from one frame (1/48000) to 300, not -2\n"},
      {"1 OUT 1e-30", "SECONDS must be a number of seconds from one frame (1/48000) to 300, not 1e-30\n"},
      {"1 OUT 0.00001", "SECONDS must be a number of seconds from one frame (1/48000) to 300, not 0.00001\n"},
      {"demo OUT 0.00001", "SECONDS must be a number of seconds from one frame (1/48000) to 300, not 0.00001\n"},
      {"1 OUT 0.5 note=nan:60", "note=nan:60: time is not a number of seconds within the render\n"},
      {"1 OUT 0.5 note=1e400:60", "note=1e400:60: time is not a number of seconds within the render\n"},
      {"1 OUT 0.5 note=0.7:60", "note=0.7:60: time is not a number of seconds within the render\n"},
      {"1 OUT 0.5 note=0:60:-5", "note=0:60:-5: length is not a number of seconds above 0\n"},
      {"1 OUT 0.5 note=0:60.5", "note=0:60.5: note is not a whole note number\n"},
      {"1 OUT 0.5 note=0:60:1:1:1", "note=0:60:1:1:1: not TIME:NOTE[:LENGTH[:VELOCITY]]\n"},
      {"1 OUT 0.5 DECAY", "DECAY: not NAME=VALUE\n"},
      {"9 OUT 0.5", "VOICE must be 1..8, demo or fingerprint, not 9\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string out = (dir_ / "refused").string();
    const Rendered run = Run(c.args, out);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.messages, c.message);
    EXPECT_FALSE(std::filesystem::exists(out + (std::string(c.args).rfind("demo", 0) == 0 ? "_mix.wav" : "")));
  }
  // A folder it cannot write it names, with the reason, before it renders
  // (a demo render says each stem's peak once rendered).
  const std::string missing = (dir_ / "missing" / "take").string();
  for (const auto& [args, file] : {std::pair{"1 OUT 0.01", ""}, std::pair{"demo OUT 0.01", "_mix.wav"}}) {
    SCOPED_TRACE(args);
    const Rendered run = Run(args, missing);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.messages, "cannot write " + missing + file + ": No such file or directory\n");
  }
}

// A render that fails on a full card leaves nothing where it was asked to
// write: no WAV whose header claims samples it lacks, no mix without its
// stems, no file half-written beside them.
TEST_F(RenderEngineTool, AFailedWriteLeavesNothing) {
  const std::string take = (dir_ / "take").string();
  const struct {
    const char* args;
    const char* fails;  // the file named as failing
    const char* why;
    bool card_fills_at_stem_5;  // else each file is capped at 100 KB
  } cases[] = {
      {"1 OUT 1 note=0:60", "", "File too large", false},
      {"demo OUT 1", "_mix.wav", "File too large", false},
      // The mix and stems 1 to 4 fit, stem 5 does not: the file the tool
      // writes beside take_5.wav is /dev/full.
      {"demo OUT 0.1", "_5.wav", "No space left on device", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    Rendered run;
    if (c.card_fills_at_stem_5) {
      std::filesystem::create_symlink("/dev/full", take + "_5.wav.part");
      run = Run(c.args, take);
    } else {
      FileSizeCap cap(100 * 1024);
      run = Run(c.args, take);
    }
    EXPECT_EQ(run.status, 1);
    const std::string message = "cannot write " + take + c.fails + ": " + c.why + "\n";
    EXPECT_NE(run.messages.find(message), std::string::npos) << run.messages;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) left.push_back(entry.path().string());
    EXPECT_EQ(left, std::vector<std::string>{});
    for (const std::string& path : left) std::filesystem::remove(path);
  }
}

}  // namespace
}  // namespace talv::testing
