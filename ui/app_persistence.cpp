/*
 * Moves the project and settings between memory and files below base_dir: numbered slots, an
 * autosave and the settings. LoadStartup tidies up leftovers and reads the last state, and
 * WriteQuitFiles writes it back. What cannot be understood is moved aside before its place is
 * written again, and project text is parsed into the live project under project_mutex. File errors
 * become short texts for toasts or the confirm dialog, which is also set up here, as is the
 * switching of WAV recording.
 */
#include <cstdio>
#include <mutex>
#include <vector>

#include "core/audio_engine.h"
#include "core/project_format.h"
#include "core/settings_format.h"
#include "io/file_util.h"
#include "io/wav_repair.h"
#include "io/wav_recorder.h"
#include "ui/app.h"

namespace talv {

namespace {

// Gives the part after the last slash, or the whole path if it has none, so a toast shows just the
// name.
std::string FileName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Slots count from 0 in the code and from 1 in names and messages: slot 0 gives P01.tvn. The
// format must take exactly one int, and text beyond 47 characters is cut off.
std::string SlotText(const char* format, int slot) {
  char text[48];
  std::snprintf(text, sizeof text, format, slot + 1);
  return text;
}

// Why a write failed, in the words of the save messages.
const char* WriteFailedReason(FileError error, const char* not_a_file, const char* missing) {
  switch (error) {
    case FileError::kFull: return "CARD FULL";
    case FileError::kNotAFile: return not_a_file;
    case FileError::kMissing: return missing;
    case FileError::kFailed: return "CARD ERROR";
    default: return "CARD READ-ONLY?";
  }
}

std::string SaveFailedText(FileError error) {
  return std::string("SAVE FAILED - ") +
         WriteFailedReason(error, "SLOT IS NOT A FILE", "NO PROJECTS FOLDER");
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
  // This is the same test ReadSlot makes, so SaveSlot writes directly over just those files that a
  // load would accept.
  std::string text;
  return ReadWholeFile(path, text) && IsProjectText(text);
}

}  // namespace

// Does not check the range; SaveSlot and ReadSlot do that before they call it.
std::string App::SlotPath(int slot) const {
  return base_dir + "/projects" + SlotText("/P%02d.tvn", slot);
}

void App::SaveSlot(int slot) {
  if (slot < 0 || slot >= kPatternCount) return;
  // A failure to make the folder is not reported here; the write below then fails and supplies the
  // message.
  EnsureDirectory(base_dir + "/projects");
  const std::string path = SlotPath(slot);
  FileError error = FileError::kNone;
  // What a load could not read may still be the musician's work: it is kept
  // aside, as an unreadable autosave is, never written over.
  const bool keep = EntryExists(path) && !HoldsProject(path);
  // An empty result means the old file could not be moved. The save is then given up, since
  // writing would replace that file.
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

bool App::ReadSlot(int slot, std::string* text, std::string* why) const {
  // A slot number out of range skips the read and leaves this value in place, so it is reported as
  // an empty slot.
  FileError error = FileError::kMissing;
  if (slot < 0 || slot >= kPatternCount || !ReadWholeFile(SlotPath(slot), *text, &error)) {
    *why = LoadFailedText(error);
    return false;
  }
  if (!IsProjectText(*text)) {
    *why = "SLOT IS NOT A PROJECT";
    return false;
  }
  return true;
}

bool App::LoadSlot(int slot) {
  std::string text, why;
  // Checked before anything stops: a slot without a project leaves the
  // project and the music as they were.
  if (!ReadSlot(slot, &text, &why)) {
    ShowToast(why);
    return false;
  }
  // The order matters: stop first, then swap the project under the mutex, then end the notes that
  // began under the old one.
  PushEvent(static_cast<int>(EngineEventType::Stop), 0, 0, 0);
  {
    std::lock_guard<std::mutex> lock(engine->project_mutex);
    ParseProject(text, *project, engine->rack());
  }
  PushEvent(static_cast<int>(EngineEventType::AllNotesOff), 0, 0, 0);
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
  // A take cut off by a crash declares less audio than it holds.
  for (const WavRepair& w : RepairRecordings(base_dir + "/recordings")) {
    if (w.result == WavCheck::kRepaired)
      std::printf("[talviren] repaired recording %s (%u frames)\n", w.path.c_str(), w.frames);
    else if (w.result == WavCheck::kRemoved)
      std::printf("[talviren] removed empty recording %s\n", w.path.c_str());
    else
      std::fprintf(stderr, "[talviren] could not repair recording %s\n", w.path.c_str());
  }
  // A file that is there but cannot be read is the musician's work in a
  // form we do not understand: it is moved aside, never written over.
  int kept = 0;
  std::string text;
  const bool settings_read = ReadWholeFile(settings_file, text) && ParseSettings(text, *settings);
  if (!settings_read && EntryExists(settings_file) && !MoveAside(settings_file).empty()) ++kept;
  current_slot = settings->last_project;
  // The number comes from a file and may be out of range, while current_slot is used to build slot
  // paths.
  if (current_slot < 0 || current_slot >= kPatternCount) current_slot = 0;

  bool loaded = false;
  if (ReadWholeFile(autosave, text)) {
    // Held for the parsing alone and released before the file work of MoveAside.
    std::lock_guard<std::mutex> lock(engine->project_mutex);
    loaded = ParseProject(text, *project, engine->rack());
  }
  // On a first start there is no autosave, so nothing is moved and the demo below is loaded.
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

// Tries both files even if the first one fails. Returns an empty string on success, otherwise one
// line per failed file, which ConfirmQuit shows in its dialog.
std::string App::WriteQuitFiles() {
  FileError folder_error = FileError::kNone;
  EnsureDirectory(base_dir + "/projects", &folder_error);
  // Has to be set before the settings are serialized, so that the next start comes back to this
  // slot.
  settings->last_project = current_slot;
  const std::string autosave = base_dir + "/projects/autosave.tvn";
  const std::string settings_file = base_dir + "/settings.cfg";
  FileError autosave_error = FileError::kNone, settings_error = FileError::kNone;
  const bool autosaved =
      WriteFileAtomic(autosave, SerializeProject(*project, engine->rack()), &autosave_error);
  const bool settings_saved =
      WriteFileAtomic(settings_file, SerializeSettings(*settings), &settings_error);
  // A full card cannot take the projects folder either: that is the reason.
  if (!autosaved && autosave_error == FileError::kMissing && folder_error != FileError::kNone)
    autosave_error = folder_error;
  // One line for each file that failed: both together would not fit the
  // dialog's width.
  std::string failure;
  if (!autosaved) {
    const char* why = WriteFailedReason(autosave_error, "NOT A FILE", "NO PROJECTS FOLDER");
    std::fprintf(stderr, "[talviren] could not write %s (%s)\n", autosave.c_str(), why);
    failure = std::string("AUTOSAVE FAILED - ") + why;
  }
  if (!settings_saved) {
    const char* why = WriteFailedReason(settings_error, "NOT A FILE", "NO FOLDER");
    std::fprintf(stderr, "[talviren] could not write %s (%s)\n", settings_file.c_str(), why);
    failure += std::string(failure.empty() ? "" : "\n") + "SETTINGS FAILED - " + why;
  }
  return failure;
}

// The returned text is dropped because nothing is asked at this point; failures still go to
// stderr.
void App::SaveOnQuit() { WriteQuitFiles(); }

// Stores the question and returns at once; the action runs later, if confirmed. A further call
// replaces a question still waiting.
void App::OpenConfirm(const std::string& text, std::function<void()> action, const char* confirm,
                      const char* cancel) {
  dialog_text = text;
  dialog_action = std::move(action);
  dialog_confirm = confirm;
  dialog_cancel = cancel;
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
  // Adds one name per voice, in voice order, whether or not stems are recorded.
  for (int v = 0; v < kVoiceCount; ++v) names.emplace_back(engine->engine(v)->DisplayName());
  FileError error = FileError::kNone;
  const std::string path = recorder->Start(base_dir + "/recordings", settings->record_stems != 0,
                                           settings->record_bits, names, &error);
  // An empty path means the recording did not start; error then separates a full card from other
  // causes.
  watching_recording = !path.empty();
  if (!path.empty())
    ShowToast("RECORDING MIX TO WAV");
  else
    ShowToast(error == FileError::kFull ? "CANNOT RECORD - CARD FULL" : "CANNOT WRITE RECORDINGS FOLDER");
}

}  // namespace talv
