#include <cstdio>
#include <mutex>
#include <vector>

#include "core/audio_engine.h"
#include "core/project_format.h"
#include "core/settings_format.h"
#include "io/file_util.h"
#include "io/wav_recorder.h"
#include "ui/app.h"

namespace talv {

namespace {

std::string FileName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string SlotText(const char* format, int slot) {
  char text[48];
  std::snprintf(text, sizeof text, format, slot + 1);
  return text;
}

const char* SaveFailedText(FileError error) {
  switch (error) {
    case FileError::kFull: return "SAVE FAILED - CARD FULL";
    case FileError::kNotAFile: return "SAVE FAILED - SLOT IS NOT A FILE";
    case FileError::kMissing: return "SAVE FAILED - NO PROJECTS FOLDER";
    case FileError::kFailed: return "SAVE FAILED - CARD ERROR";
    default: return "SAVE FAILED - CARD READ-ONLY?";
  }
}

const char* LoadFailedText(FileError error) {
  switch (error) {
    case FileError::kMissing: return "SLOT IS EMPTY";
    case FileError::kNotAFile: return "SLOT IS NOT A FILE";
    case FileError::kTooLarge: return "SLOT IS TOO LARGE";
    default: return "SLOT IS UNREADABLE";
  }
}

// Whether a load could take what is at `path`.
bool HoldsProject(const std::string& path) {
  std::string text;
  return ReadWholeFile(path, text) && IsProjectText(text);
}

}  // namespace

std::string App::SlotPath(int slot) const {
  return base_dir + "/projects" + SlotText("/P%02d.tvn", slot);
}

void App::SaveSlot(int slot) {
  if (slot < 0 || slot >= kPatternCount) return;
  EnsureDirectory(base_dir + "/projects");
  const std::string path = SlotPath(slot);
  FileError error = FileError::kNone;
  // What a load could not read may still be the musician's work: it is kept
  // aside, as an unreadable autosave is, never written over.
  const bool keep = EntryExists(path) && !HoldsProject(path);
  if (keep && MoveAside(path, &error).empty()) {
    ShowToast(SaveFailedText(error));
    return;
  }
  const std::string text = SerializeProject(*project, engine->rack());
  if (!WriteFileAtomic(path, text, &error))
    ShowToast(SaveFailedText(error));
  else if (keep)
    ShowToast(SlotText("SAVED TO SLOT %02d - OLD FILE KEPT ASIDE", slot));
  else
    ShowToast(SlotText("SAVED TO SLOT %02d", slot));
}

bool App::LoadSlot(int slot) {
  std::string text;
  FileError error = FileError::kMissing;
  if (slot < 0 || slot >= kPatternCount || !ReadWholeFile(SlotPath(slot), text, &error)) {
    ShowToast(LoadFailedText(error));
    return false;
  }
  PushEvent(static_cast<int>(EngineEventType::Stop), 0, 0, 0);
  bool parsed;
  {
    std::lock_guard<std::mutex> lock(engine->project_mutex);
    parsed = ParseProject(text, *project, engine->rack());
  }
  PushEvent(static_cast<int>(EngineEventType::AllNotesOff), 0, 0, 0);
  // A file that is not a project leaves the project as it was; say so
  // rather than claim a load.
  if (!parsed) {
    ShowToast("SLOT IS NOT A PROJECT");
    return false;
  }
  ShowToast(SlotText("LOADED SLOT %02d", slot));
  return true;
}

void App::LoadStartup() {
  const std::string settings_file = base_dir + "/settings.cfg";
  const std::string autosave = base_dir + "/projects/autosave.tvn";
  // Only the leftovers of our own saves: look-alike names are not ours.
  RemoveStaleTemporaries(settings_file);
  RemoveStaleTemporaries(autosave);
  for (int slot = 0; slot < kPatternCount; ++slot) RemoveStaleTemporaries(SlotPath(slot));
  // A file that is there but cannot be read is the musician's work in a
  // form we do not understand: it is moved aside, never written over.
  int kept = 0;
  std::string text;
  const bool settings_read = ReadWholeFile(settings_file, text) && ParseSettings(text, *settings);
  if (!settings_read && EntryExists(settings_file) && !MoveAside(settings_file).empty()) ++kept;
  current_slot = settings->last_project;
  if (current_slot < 0 || current_slot >= kPatternCount) current_slot = 0;

  bool loaded = false;
  if (ReadWholeFile(autosave, text)) {
    std::lock_guard<std::mutex> lock(engine->project_mutex);
    loaded = ParseProject(text, *project, engine->rack());
  }
  if (!loaded && EntryExists(autosave) && !MoveAside(autosave).empty()) kept += 2;
  if (!loaded) {
    {
      std::lock_guard<std::mutex> lock(engine->project_mutex);
      project->LoadDemo(engine->rack());
    }
    ShowToast("DEMO LOADED - PRESS START");
  }
  static constexpr const char* kKeptToasts[] = {"", "UNREADABLE SETTINGS KEPT ASIDE",
                                                "UNREADABLE AUTOSAVE KEPT ASIDE",
                                                "UNREADABLE FILES KEPT ASIDE"};
  if (kept > 0) ShowToast(kKeptToasts[kept]);
}

void App::SaveOnQuit() {
  EnsureDirectory(base_dir + "/projects");
  settings->last_project = current_slot;
  const std::string autosave = base_dir + "/projects/autosave.tvn";
  const std::string settings_file = base_dir + "/settings.cfg";
  // Nobody sees the screen any more: the terminal is the only place left.
  if (!WriteFileAtomic(autosave, SerializeProject(*project, engine->rack())))
    std::fprintf(stderr, "[talviren] could not write %s\n", autosave.c_str());
  if (!WriteFileAtomic(settings_file, SerializeSettings(*settings)))
    std::fprintf(stderr, "[talviren] could not write %s\n", settings_file.c_str());
}

void App::OpenConfirm(const std::string& text, std::function<void()> action) {
  dialog_text = text;
  dialog_action = std::move(action);
}

void App::ToggleRecording() {
  if (!recorder) return;
  if (recorder->recording.load()) {
    watching_recording = false;
    recorder->Stop();
    last_recording = recorder->path;
    ShowToast("SAVED " + FileName(last_recording));
    return;
  }
  std::vector<std::string> names;
  for (int v = 0; v < kVoiceCount; ++v) names.emplace_back(engine->engine(v)->DisplayName());
  const std::string path = recorder->Start(base_dir + "/recordings", settings->record_stems != 0,
                                           settings->record_bits, names);
  watching_recording = !path.empty();
  ShowToast(path.empty() ? "CANNOT WRITE RECORDINGS FOLDER" : "RECORDING MIX TO WAV");
}

}  // namespace talv
