// What the musician is told when a file cannot be saved, loaded or recorded,
// and what becomes of whatever sat where the file belongs.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/project_format.h"
#include "core/settings_format.h"
#include "io/file_util.h"
#include "support/app_rig.h"
#include "support/file_size_cap.h"
#include "support/page_probe.h"
#include "ui/widgets.h"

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
  int32_t peak = 0;  // largest sample magnitude, 24-bit files only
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
  if (static_cast<uint8_t>(b[34]) == 24) {
    for (size_t at = 44; at + 3 <= b.size(); at += 3) {
      int32_t v = static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
                  static_cast<uint8_t>(b[at + 2]) << 16;
      if (v & 0x800000) v -= 0x1000000;
      w.peak = std::max(w.peak, v < 0 ? -v : v);
    }
  }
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

// Every recording in the folder and its stem folders.
std::vector<std::string> Takes(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ec))
    if (entry.path().extension() == ".wav") out.push_back(entry.path().string());
  return out;
}

// The mix takes (not stems) in the recordings folder.
std::vector<std::string> MixTakes(const std::string& folder) {
  std::vector<std::string> out;
  for (const std::string& path : Takes(folder))
    if (path.find("_stems") == std::string::npos) out.push_back(path);
  std::sort(out.begin(), out.end());
  return out;
}

// A take begun after `takes_before` others holds some audio on the card.
bool NewTakeHoldsAudio(const std::string& folder, std::size_t takes_before) {
  const std::vector<std::string> takes = MixTakes(folder);
  if (takes.size() <= takes_before) return false;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(takes.back(), ec);
  return !ec && size > 44 + 6 * 1024;
}

// The program killed (SIGKILL) at any moment of a recording: the next start
// brings every take's header in line with the audio it holds, which then
// reads back.
TEST(AppRecordingFiles, TakesKilledAtAnyMomentReadBackAfterTheNextStart) {
  AppRig r;
  for (auto* e : r.rig->test_engines) e->output = TestEngine::kSine;
  r.settings().record_stems = 1;
  r.Press(Button::Y);  // a note sounds through the whole take
  int takes_with_audio = 0;
  // The first kills may come before the take is even opened, or between
  // creating its file and writing its header; the later ones are timed from
  // its first audio on the card, so a slow machine (qemu) still kills takes
  // that hold some.
  struct Kill {
    int ms;
    bool after_audio;
  };
  for (const Kill kill_at : {Kill{5, false}, Kill{30, false}, Kill{150, false}, Kill{450, true},
                             Kill{800, true}, Kill{1300, true}}) {
    SCOPED_TRACE(kill_at.ms);
    const std::size_t mix_takes_before = MixTakes(r.base_dir + "/recordings").size();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      r.app->ToggleRecording();
      // Blocks at about the pace of the audio device.
      for (;;) {
        r.RenderBlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
      }
    }
    if (kill_at.after_audio) {
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!NewTakeHoldsAudio(r.base_dir + "/recordings", mix_takes_before) &&
             std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kill_at.ms));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  r.app->LoadStartup();
  const std::vector<std::string> takes = Takes(r.base_dir + "/recordings");
  EXPECT_GE(takes.size(), 3u * (1 + kVoiceCount));
  for (const std::string& path : takes) {
    const WavSize take = CheckWav(path);
    EXPECT_TRUE(take.valid) << path;
    const bool mix = path.find("_stems") == std::string::npos;
    if (mix && take.frames > 0) {
      EXPECT_GT(take.peak, 1 << 16) << path;
      ++takes_with_audio;
    }
  }
  EXPECT_GE(takes_with_audio, 3);
}

// QUIT on the SYS page, confirmed.
void ChooseQuit(AppRig& r) {
  r.app->Click(Control{428, 240, 188, 22, ControlKind::SysItem, static_cast<int>(SysItem::Quit), 0});
  ASSERT_EQ(r.app->dialog_text, "QUIT TALVIREN? (PROJECT IS AUTOSAVED)");
  r.Tap(Button::A);
}

// A quit whose autosave or settings cannot be written says what failed and
// why, a line for each file, and waits: B stays (to free space or save
// elsewhere), A quits anyway.
TEST(AppQuitFiles, AFailedSaveAtQuitAsksFirst) {
  using Path = const std::string&;
  const auto folder_at = [](const std::string& path) {
    fs::create_directories(path);
    std::ofstream(path + "/inside") << "x";
  };
  const struct Case {
    const char* what;
    std::function<void(Path)> make;  // given the base folder
    bool full;                       // the card takes no more than 100 bytes a file
    std::vector<const char*> lines;
  } cases[] = {
      {"full card", nullptr, true, {"AUTOSAVE FAILED - CARD FULL", "SETTINGS FAILED - CARD FULL"}},
      {"a folder in place of the autosave",
       [&](Path base) { folder_at(base + "/projects/autosave.tvn"); }, false,
       {"AUTOSAVE FAILED - NOT A FILE"}},
      {"a folder in place of the settings", [&](Path base) { folder_at(base + "/settings.cfg"); },
       false, {"SETTINGS FAILED - NOT A FILE"}},
      {"a file in place of the projects folder, a folder in place of the settings",
       [&](Path base) {
         std::ofstream(base + "/projects") << "x";
         folder_at(base + "/settings.cfg");
       },
       false, {"AUTOSAVE FAILED - NO PROJECTS FOLDER", "SETTINGS FAILED - NOT A FILE"}},
      {"folders in place of both",
       [&](Path base) {
         folder_at(base + "/projects/autosave.tvn");
         folder_at(base + "/settings.cfg");
       },
       false, {"AUTOSAVE FAILED - NOT A FILE", "SETTINGS FAILED - NOT A FILE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AppRig r;
    ASSERT_TRUE(EnsureFonts(r));
    if (c.make) c.make(r.base_dir);
    std::optional<FileSizeCap> cap;
    if (c.full) cap.emplace(100);
    ChooseQuit(r);
    EXPECT_FALSE(r.app->quit);
    std::string text = c.lines[0];
    if (c.lines.size() > 1) text = text + "\n" + c.lines[1];
    EXPECT_EQ(r.app->dialog_text, text);
    r.Draw();
    // One line in the dialog's middle, two around it above the button line.
    const float first_y = c.lines.size() > 1 ? 184.0f : 192.0f;
    for (size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_LE(r.canvas.TextWidth(FontFace::SemiBold, c.lines[i], 16.0f), 400.0f);
      EXPECT_TRUE(TextAt(r, FontFace::SemiBold, c.lines[i], kColourText, kColourPanel, kAlignCentre,
                         16, 320, first_y + 22.0f * static_cast<float>(i)));
    }
    EXPECT_TRUE(TextAt(r, FontFace::Mono, "A: QUIT ANYWAY     B: STAY", kColourDim, kColourPanel,
                       kAlignCentre, 11, 320, 236));
    r.Tap(Button::B);
    EXPECT_FALSE(r.app->quit);
    EXPECT_TRUE(r.app->dialog_text.empty());
    ChooseQuit(r);
    EXPECT_EQ(r.app->dialog_text, text);
    r.Tap(Button::A);
    EXPECT_TRUE(r.app->quit);
  }
}

TEST(AppQuitFiles, AQuitThatWritesBothFilesQuitsAtOnce) {
  AppRig r;
  r.app->current_slot = 6;
  ChooseQuit(r);
  EXPECT_TRUE(r.app->quit);
  EXPECT_TRUE(r.app->dialog_text.empty());
  std::string text;
  Settings saved;
  ASSERT_TRUE(ReadWholeFile(r.base_dir + "/settings.cfg", text));
  ASSERT_TRUE(ParseSettings(text, saved));
  EXPECT_EQ(saved.last_project, 6);
  auto project = std::make_unique<Project>();
  EXPECT_TRUE(ParseProject(ReadText(r.base_dir + "/projects/autosave.tvn"), *project, r.engine().rack()));
}

// A quit from outside (a signal, the window closed) cannot wait for an
// answer: the failure goes to standard error and nothing is asked.
TEST(AppQuitFiles, AQuitBySignalLogsTheFailure) {
  AppRig r;
  fs::create_directories(r.base_dir + "/projects/autosave.tvn/inside");
  ::testing::internal::CaptureStderr();
  r.app->SaveOnQuit();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(log, "[talviren] could not write " + r.base_dir + "/projects/autosave.tvn (NOT A FILE)\n");
  EXPECT_TRUE(r.app->dialog_text.empty());
  EXPECT_FALSE(r.app->quit);
}

// A card too full for the first bytes of a take says so.
TEST(AppRecordingFiles, AFullCardRefusesARecordingByName) {
  AppRig r;
  ASSERT_TRUE(EnsureDirectory(r.base_dir + "/recordings"));
  {
    FileSizeCap cap(20);
    r.app->ToggleRecording();
  }
  EXPECT_EQ(r.app->toast_text, "CANNOT RECORD - CARD FULL");
  ExpectToastFits(r);
  EXPECT_FALSE(r.recorder->recording.load());
}

}  // namespace
}  // namespace talv::testing
