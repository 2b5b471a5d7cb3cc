#include "io/wav_recorder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "io/file_util.h"

namespace talv {

namespace {

std::string TimeStamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  char text[32] = "00000000_000000";
  if (localtime_r(&now, &local)) std::strftime(text, sizeof(text), "%Y%m%d_%H%M%S", &local);
  return text;
}

void Interleave(const float* left, const float* right, float* out) {
  for (int i = 0; i < kBlockFrames; ++i) {
    out[2 * i] = left[i];
    out[2 * i + 1] = right[i];
  }
}

}  // namespace

WavRecorder::WavRecorder() : ring(new float[static_cast<size_t>(kRingBlocks) * kSlotFloats]()) {}

WavRecorder::~WavRecorder() { Stop(); }

std::string WavRecorder::Start(const std::string& folder, bool stems, int bits,
                               const std::vector<std::string>& names, FileError* error) {
  if (recording.load()) return path;
  // A recording that ended on its own still has a thread to join.
  if (writer_thread.joinable()) Finish();

  // A failure shows up when the mix file cannot be opened; its reason (a
  // full card cannot take a new folder either) is the better one to give.
  FileError folder_error = FileError::kNone;
  EnsureDirectory(folder, &folder_error);
  const std::string stamp = TimeStamp();
  std::string base = folder + "/TALVIREN_" + stamp;
  for (int k = 2; FileExists(base + ".wav") || FileExists(base + "_stems"); ++k) {
    base = folder + "/TALVIREN_" + stamp + "_" + std::to_string(k);
  }
  if (!mix_writer.Open(base + ".wav", 2, bits, kRate)) {
    if (error)
      *error = folder_error != FileError::kNone ? folder_error : WriteFailure(mix_writer.open_error);
    return "";
  }
  if (stems) {
    const std::string stem_folder = base + "_stems";
    EnsureDirectory(stem_folder);
    for (int i = 0; i < kVoiceCount; ++i) {
      const std::string name = i < static_cast<int>(names.size()) ? names[i] : "VOICE";
      // A stem that cannot be created is left out; the mix still records.
      stem_writers[i].Open(stem_folder + "/" + std::to_string(i + 1) + "_" + name + ".wav", 2,
                           bits, kRate);
    }
  }

  frames_since_header = 0;
  write_index.store(0);
  read_index.store(0);
  frames_written.store(0);
  dropped_blocks.store(0);
  stopped_by.store(RecordStop::kNone);
  stems_enabled.store(stems);
  path = base + ".wav";
  keep_writing.store(true);
  recording.store(true);
  writer_thread = std::thread(&WavRecorder::WriterLoop, this);
  return path;
}

void WavRecorder::Stop() {
  if (writer_thread.joinable()) Finish();
}

void WavRecorder::Finish() {
  recording.store(false);
  // A Push that saw the old flag may still be copying: its block must reach
  // the writer's last drain, and its counter updates must land before a
  // restart resets them. Takes one block copy at most.
  while (pushing.load()) std::this_thread::yield();
  keep_writing.store(false);
  if (writer_thread.joinable()) writer_thread.join();
  if (!CloseFiles()) Report(RecordStop::kWriteError);
}

bool WavRecorder::CloseFiles() {
  bool ok = mix_writer.Close();
  for (WavWriter& w : stem_writers) ok = w.Close() && ok;
  return ok;
}

const char* RecordStopText(RecordStop reason) {
  switch (reason) {
    case RecordStop::kSizeLimit: return "WAV SIZE LIMIT";
    case RecordStop::kWriteError: return "WRITE FAILED (CARD FULL?)";
    case RecordStop::kNone: break;
  }
  return nullptr;
}

void WavRecorder::Report(RecordStop reason) {
  stopped_by.store(reason);
  std::fprintf(stderr, "[talviren] recording stopped (%s): %s\n",
               reason == RecordStop::kSizeLimit ? "WAV size limit" : "write failed", path.c_str());
}

void WavRecorder::Push(const float* mix_left, const float* mix_right, const float* stems_left,
                       const float* stems_right) {
  pushing.store(true);
  if (recording.load()) {
    const int n = write_index.load();
    if (n - read_index.load() >= kRingBlocks) {
      dropped_blocks.fetch_add(1);
    } else {
      float* slot = ring.get() + static_cast<size_t>(n % kRingBlocks) * kSlotFloats;
      Interleave(mix_left, mix_right, slot);
      if (stems_enabled.load()) {
        for (int v = 0; v < kVoiceCount; ++v) {
          Interleave(stems_left + v * kBlockFrames, stems_right + v * kBlockFrames,
                     slot + kBufferFloats * (v + 1));
        }
      }
      write_index.store(n + 1);
      frames_written.fetch_add(kBlockFrames);
    }
  }
  pushing.store(false);
}

bool WavRecorder::Drain() {
  const bool stems = stems_enabled.load();
  for (;;) {
    const int r = read_index.load();
    if (r == write_index.load()) return true;
    // Stop on a whole block before the 32-bit size fields would wrap; the
    // stems hold the same frame count as the mix.
    if (!mix_writer.HasRoom(kBlockFrames)) {
      Report(RecordStop::kSizeLimit);
      return false;
    }
    const float* slot = ring.get() + static_cast<size_t>(r % kRingBlocks) * kSlotFloats;
    bool ok = mix_writer.WriteFrames(slot, kBlockFrames);
    if (stems) {
      for (int v = 0; v < kVoiceCount; ++v) {
        if (stem_writers[v].IsOpen()) {
          ok = stem_writers[v].WriteFrames(slot + kBufferFloats * (v + 1), kBlockFrames) && ok;
        }
      }
    }
    if (!ok) {
      EvenOutFiles();
      Report(RecordStop::kWriteError);
      return false;
    }
    read_index.store(r + 1);
    // A crash or power loss then costs at most the last second.
    frames_since_header += kBlockFrames;
    if (frames_since_header >= kRate) {
      UpdateHeaders();
      frames_since_header = 0;
    }
  }
}

void WavRecorder::UpdateHeaders() {
  mix_writer.WriteHeader();
  for (WavWriter& w : stem_writers)
    if (w.IsOpen()) w.WriteHeader();
}

void WavRecorder::EvenOutFiles() {
  uint32_t frames = mix_writer.Frames();
  for (const WavWriter& w : stem_writers)
    if (w.IsOpen()) frames = std::min(frames, w.Frames());
  mix_writer.CutTo(frames);
  for (WavWriter& w : stem_writers)
    if (w.IsOpen()) w.CutTo(frames);
}

void WavRecorder::WriterLoop() {
  bool ok = true;
  while (ok && keep_writing.load()) {
    ok = Drain();
    if (ok) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (ok) ok = Drain();  // what the ring still holds after the stop
  if (!ok) {
    // Ending on its own: the headers are finished before the flag drops, so
    // whoever sees the recording stopped finds whole files, Stop or not.
    CloseFiles();
    recording.store(false);
  }
}

}  // namespace talv
