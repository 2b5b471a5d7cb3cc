#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <string>

#include "core/project_format.h"
#include "core/settings_format.h"
#include "io/file_util.h"
#include "support/app_rig.h"

namespace talv::testing {
namespace {

int FocusedIndex(App& app) {
  const Control* f = app.FocusedControl();
  return f ? static_cast<int>(f - app.controls.data()) : -1;
}

TEST(AppPlayer, StartPlaysAndStops) {
  AppRig r;
  r.Tap(Button::Start);
  r.RenderBlock();
  EXPECT_TRUE(r.engine().playing.load());
  r.Tap(Button::Start);
  r.RenderBlock();
  EXPECT_FALSE(r.engine().playing.load());
}

TEST(AppPlayer, LocksAParameterOnAStepAndTheStepPlaysIt) {
  AppRig r;
  r.Tap(Button::R1);
  r.Tap(Button::R1);
  ASSERT_EQ(r.app->page, static_cast<int>(Page::Seq));
  // First visit: the cursor sits on track 1, column 1.
  r.Tap(Button::Right);
  r.Tap(Button::Right);
  const Control* f = r.app->FocusedControl();
  ASSERT_EQ(f->kind, ControlKind::Step);
  EXPECT_EQ(f->a, 0);
  EXPECT_EQ(f->b, 2);
  r.Tap(Button::A);
  EXPECT_EQ(r.track(0).steps[2].on, 1);

  r.Tap(Button::X);
  ASSERT_TRUE(r.app->lock_overlay_open);
  EXPECT_EQ(r.app->lock_step, 2);
  for (int i = 0; i < 6; ++i) r.Tap(Button::Down);
  EXPECT_EQ(r.app->FocusedControl()->a, 6);  // the first engine parameter
  const float base = r.project().voices[0].params[0];
  r.Edit(Button::Right, 3);
  const ParamLock lock = r.track(0).steps[2].locks[0];
  ASSERT_NE(lock, kNoLock);
  EXPECT_NEAR(LockValue(lock), base + 0.15f, 3.0f / 65534.0f);
  EXPECT_EQ(r.project().voices[0].params[0], base) << "a lock leaves the base value alone";

  r.Tap(Button::Y);
  EXPECT_EQ(r.track(0).steps[2].locks[0], kNoLock);
  EXPECT_EQ(r.app->toast_text, "LOCK CLEARED");
  r.Edit(Button::Right, 3);

  r.Tap(Button::B);
  EXPECT_FALSE(r.app->lock_overlay_open);
  EXPECT_EQ(r.app->page, static_cast<int>(Page::Seq));

  // Play past the start of step 3 (tick 48): the voice renders with the lock.
  r.Tap(Button::Start);
  r.rig->Render(66);
  EXPECT_NEAR(r.rig->voice(0)->last_params[0], base + 0.15f, 1e-3f);
}

TEST(AppPlayer, SavesSlotThreeAndLoadsItBackAfterTheConfirm) {
  AppRig r;
  r.Tap(Button::Menu);
  ASSERT_EQ(r.app->page, static_cast<int>(Page::Sys));
  r.Edit(Button::Up, 2);
  EXPECT_EQ(r.app->current_slot, 2);
  r.Tap(Button::Down);
  r.Tap(Button::Down);
  ASSERT_EQ(r.app->FocusedControl()->a, static_cast<int>(SysItem::SaveSlot));
  r.Tap(Button::A);
  EXPECT_TRUE(FileExists(r.base_dir + "/projects/P03.tvn"));
  EXPECT_EQ(r.app->toast_text, "SAVED TO SLOT 03");
  const float saved_bpm = r.project().bpm;

  // Change the tempo on the TEMPO item, then load the slot back.
  for (int i = 0; i < 3; ++i) r.Tap(Button::Down);
  ASSERT_EQ(r.app->FocusedControl()->a, static_cast<int>(SysItem::Tempo));
  r.Edit(Button::Right);
  EXPECT_EQ(r.project().bpm, saved_bpm + 10.0f);
  for (int i = 0; i < 4; ++i) r.Tap(Button::Up);
  ASSERT_EQ(r.app->FocusedControl()->a, static_cast<int>(SysItem::LoadSlot));

  r.Tap(Button::A);
  EXPECT_EQ(r.app->dialog_text, "LOAD SLOT 3? UNSAVED CHANGES ARE LOST");
  r.Tap(Button::B);
  EXPECT_TRUE(r.app->dialog_text.empty());
  EXPECT_EQ(r.project().bpm, saved_bpm + 10.0f) << "B discards the dialog";

  r.Tap(Button::A);
  r.Drain();
  r.Tap(Button::A);
  EXPECT_TRUE(r.app->dialog_text.empty());
  EXPECT_EQ(r.project().bpm, saved_bpm);
  EXPECT_EQ(r.app->toast_text, "LOADED SLOT 03");
  EXPECT_EQ(r.app->current_slot, 2);
  const auto events = r.Drain();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].type, EngineEventType::Stop);
  EXPECT_EQ(events[1].type, EngineEventType::AllNotesOff);
  // The confirming A press is spent: its release activates nothing.
  EXPECT_TRUE(r.app->dialog_text.empty());
}

// LOAD SLOT on a slot that holds no project says so at once: no warning
// about unsaved changes first, nothing stopped.
TEST(AppPlayer, LoadSlotSaysAtOnceWhatCannotBeLoaded) {
  struct Case {
    const char* what;
    const char* file;  // the slot file's text; null: no file
    const char* toast;
  } cases[] = {{"no file", nullptr, "SLOT IS EMPTY"},
               {"not a project", "my lyrics\n", "SLOT IS NOT A PROJECT"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AppRig r;
    r.Tap(Button::Menu);
    r.Focus(ControlKind::SysItem, static_cast<int>(SysItem::LoadSlot));
    if (c.file) {
      ASSERT_TRUE(EnsureDirectory(r.base_dir + "/projects"));
      ASSERT_TRUE(WriteFileAtomic(r.app->SlotPath(0), c.file));
    }
    r.Tap(Button::A);
    EXPECT_TRUE(r.app->dialog_text.empty());
    EXPECT_EQ(r.app->toast_text, c.toast);
    EXPECT_TRUE(r.Drain().empty());
  }
}

TEST(AppPlayer, QuitsThroughTheConfirmAndSavesOnTheWayOut) {
  AppRig r;
  r.Tap(Button::Menu);
  r.Tap(Button::Right);
  r.Tap(Button::Right);
  for (int i = 0; i < 4; ++i) r.Tap(Button::Down);
  ASSERT_EQ(r.app->FocusedControl()->a, static_cast<int>(SysItem::Quit));
  r.Tap(Button::A);
  EXPECT_EQ(r.app->dialog_text, "QUIT TALVIREN? (PROJECT IS AUTOSAVED)");
  EXPECT_FALSE(r.app->quit);
  r.Tap(Button::A);
  EXPECT_TRUE(r.app->quit);

  r.app->current_slot = 4;
  r.app->SaveOnQuit();
  std::string text;
  ASSERT_TRUE(ReadWholeFile(r.base_dir + "/projects/autosave.tvn", text));
  Project copy;
  EXPECT_TRUE(ParseProject(text, copy, r.engine().rack()));
  ASSERT_TRUE(ReadWholeFile(r.base_dir + "/settings.cfg", text));
  Settings s;
  ParseSettings(text, s);
  EXPECT_EQ(s.last_project, 4);
}

TEST(AppStartup, FirstStartShowsTheDemo) {
  AppRig r;
  r.app->LoadStartup();
  EXPECT_EQ(r.app->toast_text, "DEMO LOADED - PRESS START");
  EXPECT_STREQ(r.project().name, "FIRST LIGHT");
  EXPECT_EQ(r.app->current_slot, 0);
}

TEST(AppStartup, RestoresAutosaveAndLastSlot) {
  AppRig r;
  r.project().bpm = 97.0f;
  r.app->current_slot = 5;
  r.app->SaveOnQuit();

  AppRig next;
  std::filesystem::copy(r.base_dir, next.base_dir,
                        std::filesystem::copy_options::recursive |
                            std::filesystem::copy_options::overwrite_existing);
  next.app->LoadStartup();
  EXPECT_EQ(next.project().bpm, 97.0f);
  EXPECT_EQ(next.app->current_slot, 5);
  EXPECT_TRUE(next.app->toast_text.empty());

  // A slot changed on the SYS page goes back into the settings on quit.
  next.Tap(Button::Menu);
  next.Edit(Button::Up);
  next.app->SaveOnQuit();
  EXPECT_EQ(next.settings().last_project, 6);
}

// A base folder that cannot be written: the quit still completes, and the
// terminal names each file that was not written.
TEST(AppStartup, QuitWriteFailuresAreNamedOnStandardError) {
  AppRig r;
  r.app->base_dir = "/proc/talviren_no_such_folder";
  ::testing::internal::CaptureStderr();
  r.app->SaveOnQuit();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("/proc/talviren_no_such_folder/projects/autosave.tvn"), std::string::npos) << err;
  EXPECT_NE(err.find("/proc/talviren_no_such_folder/settings.cfg"), std::string::npos) << err;
}

// Files that are there but cannot be read are the musician's work: the demo
// and the defaults take their place, the files themselves survive the start
// and the quit byte for byte under a new name, and a toast says so.
TEST(AppStartup, UnreadableFilesAreKeptAsideNotOverwritten) {
  const std::string junk = "garbage\r\x01\xff not a project";
  struct Case {
    const char* settings;  // null: no settings file
    const char* autosave;  // null: no autosave
    const char* toast;
  } cases[] = {
      {nullptr, "junk", "UNREADABLE AUTOSAVE KEPT ASIDE"},
      {"", nullptr, "UNREADABLE SETTINGS KEPT ASIDE"},
      {"junk", "", "UNREADABLE FILES KEPT ASIDE"},
      {nullptr, "TALVIREN 1\rname X\rbpm 90\rend\r", "UNREADABLE AUTOSAVE KEPT ASIDE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toast);
    AppRig r;
    ASSERT_TRUE(EnsureDirectory(r.base_dir + "/projects"));
    const std::string settings = r.base_dir + "/settings.cfg";
    const std::string autosave = r.base_dir + "/projects/autosave.tvn";
    auto text = [&](const char* t) { return std::string(t) == "junk" ? junk : std::string(t); };
    if (c.settings) {
      ASSERT_TRUE(WriteFileAtomic(settings, text(c.settings)));
    }
    if (c.autosave) {
      ASSERT_TRUE(WriteFileAtomic(autosave, text(c.autosave)));
    }
    r.app->LoadStartup();
    EXPECT_STREQ(r.project().name, "FIRST LIGHT");
    EXPECT_EQ(r.app->toast_text, c.toast);
    r.app->SaveOnQuit();
    std::string kept;
    if (c.settings) {
      ASSERT_TRUE(ReadWholeFile(settings + ".unreadable", kept));
      EXPECT_EQ(kept, text(c.settings));
    }
    if (c.autosave) {
      ASSERT_TRUE(ReadWholeFile(autosave + ".unreadable", kept));
      EXPECT_EQ(kept, text(c.autosave));
    }
  }
}

// A FIFO where a file should be would hang the start or a slot load in the
// open; it is refused at once instead.
TEST(AppStartup, AFifoInPlaceOfAFileNeitherHangsNorIsLost) {
  AppRig r;
  ASSERT_TRUE(EnsureDirectory(r.base_dir + "/projects"));
  for (const std::string name : {"/settings.cfg", "/projects/autosave.tvn", "/projects/P01.tvn"})
    ASSERT_EQ(mkfifo((r.base_dir + name).c_str(), 0600), 0) << name;
  const auto start = std::chrono::steady_clock::now();
  r.app->LoadStartup();
  EXPECT_STREQ(r.project().name, "FIRST LIGHT");
  EXPECT_FALSE(r.app->LoadSlot(0));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(r.app->toast_text, "SLOT IS NOT A FILE");
  r.app->SaveOnQuit();
  EXPECT_TRUE(std::filesystem::is_fifo(r.base_dir + "/settings.cfg.unreadable"));
  EXPECT_TRUE(std::filesystem::is_fifo(r.base_dir + "/projects/autosave.tvn.unreadable"));
}

// Whether any of the atomic writer's temporaries is in `folder`.
bool HoldsTemporary(const std::string& folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.path().filename().string().find("~talviren-save-") != std::string::npos) return true;
  return false;
}

// Saves `path` over and over in a child process and kills it (SIGKILL) while
// a temporary is on the card; true once one is left behind.
bool KillASaveHalfway(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  const std::string text(4 << 20, 'x');
  for (int attempt = 0; attempt < 50; ++attempt) {
    const pid_t child = fork();
    if (child == 0) {
      for (;;) WriteFileAtomic(path, text);
    }
    if (child < 0) return false;
    for (int i = 0; i < 5000 && !HoldsTemporary(folder); ++i) usleep(200);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    if (HoldsTemporary(folder)) return true;
  }
  return false;
}

// Leftovers of a save killed half-way are cleared at the next start; the
// musician's files that only look like them stay, whatever they are called.
TEST(AppStartup, OnlyTheLeftoversOfKilledSavesAreRemovedAtStart) {
  AppRig r;
  ASSERT_TRUE(EnsureDirectory(r.base_dir + "/projects"));
  ASSERT_TRUE(KillASaveHalfway(r.base_dir + "/projects/autosave.tvn"));
  ASSERT_TRUE(KillASaveHalfway(r.base_dir + "/settings.cfg"));
  const char* theirs[] = {"/projects/P01.tvn.tmp.backup", "/projects/P16.tvn.tmp.Backup",
                          "/projects/autosave.tvn.tmp.my1234", "/settings.cfg.tmp.before",
                          "/projects/mysong.tmp.backup", "/projects/P01.tvn.tmp.backup2"};
  for (const char* name : theirs) ASSERT_TRUE(WriteFileAtomic(r.base_dir + name, "mine"));
  r.app->LoadStartup();
  EXPECT_FALSE(HoldsTemporary(r.base_dir + "/projects"));
  EXPECT_FALSE(HoldsTemporary(r.base_dir));
  std::string text;
  for (const char* name : theirs) {
    EXPECT_TRUE(ReadWholeFile(r.base_dir + name, text)) << name;
    EXPECT_EQ(text, "mine") << name;
  }
}

TEST(AppDraw, EveryPageOverlayAndDialogDrawsAtBothSizes) {
  AppRig r;
  r.app->LoadStartup();
  const int sizes[2][2] = {{640, 480}, {1024, 768}};
  for (const auto& size : sizes) {
    r.Bind(size[0], size[1]);
    for (int p = 0; p < kPageCount; ++p) {
      r.app->SetPage(p);
      r.Draw();
      EXPECT_EQ(r.At(0, size[1] - 1) >> 24, 0xFFu);
    }
    r.app->SetPage(static_cast<int>(Page::Seq));
    r.app->RebuildControls();
    Control c = *r.app->FocusedControl();
    ASSERT_EQ(c.kind, ControlKind::Step);
    r.app->PressX(c);
    r.Draw();
    // Scroll past the sixteenth row.
    for (int i = 0; i < 20; ++i) r.Tap(Button::Down);
    r.Draw();
    EXPECT_EQ(r.app->lock_scroll, FocusedIndex(*r.app) - 15);
    r.app->OpenConfirm("QUIT TALVIREN? (PROJECT IS AUTOSAVED)", [] {});
    r.Draw();
    r.Tap(Button::B);
  }
}

}  // namespace
}  // namespace talv::testing
