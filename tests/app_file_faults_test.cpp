// What the musician is told when a file cannot be saved, loaded or recorded,
// and what becomes of whatever sat where the file belongs.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "core/project_format.h"
#include "io/file_util.h"
#include "support/app_rig.h"

namespace talv::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct WavSize {
  bool valid = false;
  uint32_t frames = 0;
};

// Header and length agree: a 44-byte canonical header, then whole frames.
WavSize CheckWav(const std::string& path) {
  const std::string b = ReadText(path);
  auto le32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
  };
  WavSize w;
  if (b.size() < 44 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return w;
  const uint32_t data = le32(40);
  const uint32_t frame_bytes = static_cast<uint8_t>(b[32]);
  w.valid = frame_bytes > 0 && data == b.size() - 44 && le32(4) == data + 36 && data % frame_bytes == 0;
  w.frames = frame_bytes ? data / frame_bytes : 0;
  return w;
}

// Child process body: the program as main starts it, under a file-size limit,
// records until the limit stops it and then quits as main does.
// Exit codes: 0 all well, 2 the recording never stopped, 3 no message.
[[noreturn]] void RecordIntoTheLimitAndQuit(AppRig& r, rlim_t limit) {
  IgnoreFileSizeSignal();
  rlimit cap{};
  getrlimit(RLIMIT_FSIZE, &cap);
  cap.rlim_cur = limit;
  setrlimit(RLIMIT_FSIZE, &cap);
  r.settings().record_stems = 1;
  r.app->ToggleRecording();
  for (int block = 0; r.recorder->recording.load(); ++block) {
    if (block > 20000) std::_Exit(2);
    r.RenderBlock();
    if (block % 16 == 15) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  r.app->Update(0.03f);
  const bool told = r.app->toast_text == "RECORDING STOPPED - WRITE FAILED (CARD FULL?)";
  r.recorder->Stop();
  r.app->SaveOnQuit();
  std::_Exit(told ? 0 : 3);
}

// A file-size limit (ulimit -f) ends a recording the way a full card does;
// it must not end the program, which still writes its autosave at quit.
TEST(AppRecordingFiles, AFileSizeLimitStopsTheRecordingNotTheProgram) {
  AppRig r;
  for (auto* e : r.rig->test_engines) e->output = TestEngine::kSine;
  const rlim_t limit = 256 * 1024;
  EXPECT_EXIT(RecordIntoTheLimitAndQuit(r, limit), ::testing::ExitedWithCode(0), "");

  std::string recording;
  for (const auto& entry : fs::directory_iterator(r.base_dir + "/recordings"))
    if (entry.path().extension() == ".wav") recording = entry.path().string();
  ASSERT_FALSE(recording.empty());
  const WavSize mix = CheckWav(recording);
  EXPECT_TRUE(mix.valid);
  EXPECT_GT(mix.frames, 0u);
  EXPECT_LE(44 + mix.frames * 6, limit);
  const std::string stems = recording.substr(0, recording.size() - 4) + "_stems";
  int stem_files = 0;
  for (const auto& entry : fs::directory_iterator(stems)) {
    const WavSize stem = CheckWav(entry.path().string());
    EXPECT_TRUE(stem.valid) << entry.path();
    EXPECT_EQ(stem.frames, mix.frames) << entry.path();
    ++stem_files;
  }
  EXPECT_EQ(stem_files, kVoiceCount);
  auto saved = std::make_unique<Project>();
  EXPECT_TRUE(ParseProject(ReadText(r.base_dir + "/projects/autosave.tvn"), *saved, r.engine().rack()));
}

}  // namespace
}  // namespace talv::testing
