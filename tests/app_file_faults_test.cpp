// What the musician is told when a file cannot be saved, loaded or recorded,
// and what becomes of whatever sat where the file belongs.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "core/project_format.h"
#include "io/file_util.h"
#include "support/app_rig.h"
#include "support/file_size_cap.h"

namespace talv::testing {
namespace {

namespace fs = std::filesystem;

// The toast's pill is the text width plus 24, centred on the 640-unit canvas.
void ExpectToastFits(AppRig& r) {
  const float w = r.canvas.TextWidth(FontFace::SemiBold, r.app->toast_text, 12.0f);
  EXPECT_LE(w + 24.0f, 640.0f) << r.app->toast_text;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Anything at a slot's path that a load cannot take is named for what it is,
// and the next save there keeps it aside instead of replacing it.
TEST(AppSlotFiles, UnreadableSlotsSayWhyAndASaveKeepsThemAside) {
  using Path = const std::string&;
  const struct Case {
    const char* what;
    std::function<void(Path)> make;
    const char* toast;
    std::function<bool(Path)> kept;  // the entry as it was, under its new name
  } cases[] = {
      {"fifo", [](Path p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "SLOT IS NOT A FILE",
       [](Path p) { return fs::is_fifo(p); }},
      {"folder",
       [](Path p) {
         fs::create_directory(p);
         std::ofstream(p + "/inside.txt") << "notes";
       },
       "SLOT IS NOT A FILE", [](Path p) { return ReadText(p + "/inside.txt") == "notes"; }},
      {"device", [](Path p) { fs::create_symlink("/dev/zero", p); }, "SLOT IS NOT A FILE",
       [](Path p) { return fs::read_symlink(p) == "/dev/zero"; }},
      {"over-size file",
       [](Path p) {
         std::ofstream(p) << "TALVIREN 1\n";
         fs::resize_file(p, kMaxReadFileBytes + 1);
       },
       "SLOT IS TOO LARGE", [](Path p) { return fs::file_size(p) == kMaxReadFileBytes + 1; }},
      {"text that is no project", [](Path p) { std::ofstream(p) << "my lyrics\n"; },
       "SLOT IS NOT A PROJECT", [](Path p) { return ReadText(p) == "my lyrics\n"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AppRig r;
    ASSERT_TRUE(EnsureDirectory(r.base_dir + "/projects"));
    const std::string slot = r.app->SlotPath(3);
    c.make(slot);
    r.project().bpm = 88.0f;
    EXPECT_FALSE(r.app->LoadSlot(3));
    EXPECT_EQ(r.app->toast_text, c.toast);
    ExpectToastFits(r);
    EXPECT_EQ(r.project().bpm, 88.0f);

    r.app->SaveSlot(3);
    EXPECT_EQ(r.app->toast_text, "SAVED TO SLOT 04 - OLD FILE KEPT ASIDE");
    ExpectToastFits(r);
    EXPECT_TRUE(c.kept(slot + ".unreadable"));
    r.project().bpm = 120.0f;
    EXPECT_TRUE(r.app->LoadSlot(3));
    EXPECT_EQ(r.project().bpm, 88.0f);

    // A slot that holds a project is simply replaced.
    r.app->SaveSlot(3);
    EXPECT_EQ(r.app->toast_text, "SAVED TO SLOT 04");
    EXPECT_FALSE(EntryExists(slot + ".unreadable.2"));
  }
}

TEST(AppSlotFiles, SaveFailuresSayWhatHappened) {
  {
    SCOPED_TRACE("a file where the projects folder should be");
    AppRig r;
    std::ofstream(r.base_dir + "/projects") << "a file where the folder should be";
    r.app->SaveSlot(2);
    EXPECT_EQ(r.app->toast_text, "SAVE FAILED - NO PROJECTS FOLDER");
    ExpectToastFits(r);
    EXPECT_EQ(ReadText(r.base_dir + "/projects"), "a file where the folder should be");
  }
  {
    SCOPED_TRACE("a full card");
    AppRig r;
    r.app->SaveSlot(2);
    const std::string saved = ReadText(r.app->SlotPath(2));
    r.project().bpm = 77.0f;
    {
      FileSizeCap cap(100);
      r.app->SaveSlot(2);
    }
    EXPECT_EQ(r.app->toast_text, "SAVE FAILED - CARD FULL");
    ExpectToastFits(r);
    EXPECT_EQ(ReadText(r.app->SlotPath(2)), saved);
  }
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
