#include "io/midi_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>


namespace talv {
namespace {

// Data bytes a status byte takes; 0 for statuses that carry none.
int MessageLength(uint8_t status) {
  if (status >= 0xC0 && status <= 0xDF) return 1;
  if (status < 0xF0) return 2;
  if (status == 0xF1 || status == 0xF3) return 1;
  if (status == 0xF2) return 2;
  return 0;
}

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

EngineEvent MidiInEvent(uint8_t status, uint8_t d1, uint8_t d2) {
  return EngineEvent{EngineEventType::MidiIn, 0, status, d1, d2};
}

// A port that cannot be opened both ways is still worth having one way:
// input-only gear plays us, output-only gear follows our clock and notes.
int OpenPort(const std::string& path, bool* readable, bool* writable) {
  const int kFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  const struct {
    int mode;
    bool r, w;
  } kTries[] = {{O_RDWR, true, true}, {O_RDONLY, true, false}, {O_WRONLY, false, true}};
  for (const auto& t : kTries) {
    const int fd = open(path.c_str(), t.mode | kFlags);
    if (fd < 0) continue;
    // Ports are character devices; a folder or a plain file under a port's
    // name would only ever answer with errors or end-of-file.
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
      close(fd);
      return -1;
    }
    *readable = t.r;
    *writable = t.w;
    return fd;
  }
  return -1;
}

// A port that never stops delivering must not keep the thread from its
// output and its stop flag; real MIDI brings a few bytes per millisecond.
constexpr int kMaxReadsPerPass = 16;
// Passes in a row that used the whole read budget before a port counts as
// something that is not MIDI (a link to /dev/zero delivers without end):
// that is megabytes a second, far beyond any MIDI link.
constexpr int kMaxFullPasses = 8;

}  // namespace

bool MidiParser::Parse(uint8_t b, EngineEvent* out) {
  if (b >= 0xF8) {
    // Real-time bytes may sit anywhere, even inside other messages.
    *out = MidiInEvent(b, 0, 0);
    return true;
  }
  if (b == 0xF7) {
    in_sysex = false;
    return false;
  }
  if (b == 0xF0) {
    in_sysex = true;
    data_count = 0;
    return false;
  }
  if (b >= 0x80) {
    // Any other status ends a system-exclusive message, so a truncated one
    // cannot leave the port deaf.
    in_sysex = false;
    data_count = 0;
    running_status = MessageLength(b) > 0 ? b : 0;
    return false;
  }
  if (in_sysex || running_status == 0) return false;
  data[data_count++] = b;
  const int length = MessageLength(running_status);
  if (data_count < length) return false;
  *out = MidiInEvent(running_status, data[0], length == 2 ? data[1] : 0);
  data_count = 0;
  if (running_status >= 0xF0) running_status = 0;
  return true;
}

MidiIo::MidiIo() : MidiIo("/dev/snd", {"/dev/midi0", "/dev/midi1", "/dev/midi2", "/dev/midi3"}) {}

MidiIo::MidiIo(std::string device_folder, std::vector<std::string> extra_paths)
    : device_folder_(std::move(device_folder)), extra_paths_(std::move(extra_paths)) {}

MidiIo::~MidiIo() { Stop(); }

void MidiIo::Start(EventQueue* events, MidiOutQueue* out) {
  if (thread_.joinable()) return;
  events_ = events;
  out_ = out;
  stop.store(false);
  thread_ = std::thread([this] { Run(); });
}

void MidiIo::Stop() {
  stop.store(true);
  if (thread_.joinable()) thread_.join();
  CloseAll();
  // A later Start must find the ports again.
  rescan.store(true);
}

std::string MidiIo::StatusText() const {
  std::lock_guard<std::mutex> lock(status_mutex_);
  return status_text_;
}

void MidiIo::Run() {
  // A port whose reader went away must not kill the program on write.
  sigset_t pipe_set;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, nullptr);

  int64_t last_scan = NowNs();
  bool port_failed = false;
  while (!stop.load()) {
    const int64_t now = NowNs();
    const bool due = now - last_scan > rescan_interval_ns_;
    // A failing port is dropped at once; the ports are looked for again only
    // after the interval, so a port that keeps failing costs one scan per
    // interval, not one per millisecond.
    if (rescan.exchange(false) || (due && (devices_.empty() || port_failed))) {
      port_failed = false;
      Rescan();
      last_scan = now;
    }
    if (devices_.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else if (PollInput()) {
      port_failed = true;
    }
    DrainOutput();
  }
}

void MidiIo::CloseAll() {
  for (MidiDevice& d : devices_) close(d.fd);
  devices_.clear();
  device_count.store(0);
  PublishStatus();
}

void MidiIo::Rescan() {
  CloseAll();
  std::vector<std::string> candidates;
  if (DIR* dir = opendir(device_folder_.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (std::strncmp(entry->d_name, "midiC", 5) == 0) {
        candidates.push_back(device_folder_ + "/" + entry->d_name);
      }
    }
    closedir(dir);
  }
  for (const std::string& path : extra_paths_) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) candidates.push_back(path);
  }
  for (const std::string& path : candidates) {
    MidiDevice device;
    device.fd = OpenPort(path, &device.readable, &device.writable);
    if (device.fd < 0) continue;
    const size_t slash = path.rfind('/');
    device.name = slash == std::string::npos ? path : path.substr(slash + 1);
    devices_.push_back(std::move(device));
  }
  device_count.store(static_cast<int>(devices_.size()));
  PublishStatus();
}

void MidiIo::PublishStatus() {
  std::string text;
  for (const MidiDevice& d : devices_) {
    if (!text.empty()) text += ", ";
    text += d.name;
  }
  if (text.empty()) text = "NO MIDI DEVICE";
  std::lock_guard<std::mutex> lock(status_mutex_);
  status_text_ = std::move(text);
}

// Returns true when a port failed (and was dropped).
bool MidiIo::PollInput() {
  std::vector<pollfd> fds(devices_.size());
  for (size_t i = 0; i < devices_.size(); ++i) {
    // Write-only ports are polled too, for their error and hang-up reports.
    fds[i] = pollfd{devices_[i].fd, static_cast<short>(devices_[i].readable ? POLLIN : 0), 0};
  }
  if (poll(fds.data(), fds.size(), 1) <= 0) return false;
  std::vector<bool> failed(devices_.size(), false);
  bool any_failed = false;
  for (size_t i = 0; i < devices_.size(); ++i) {
    const short revents = fds[i].revents;
    if (revents & (POLLERR | POLLHUP | POLLNVAL)) {
      failed[i] = true;
    } else if (revents & POLLIN) {
      uint8_t buffer[256];
      int reads = 0;
      for (; reads < kMaxReadsPerPass; ++reads) {
        const ssize_t n = read(devices_[i].fd, buffer, sizeof(buffer));
        // End of file, or an error other than "nothing yet": the port is gone.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) failed[i] = true;
        if (n < 1) break;
        for (ssize_t k = 0; k < n; ++k) ParseByte(static_cast<int>(i), buffer[k]);
      }
      MidiDevice& d = devices_[i];
      d.full_passes = reads == kMaxReadsPerPass ? d.full_passes + 1 : 0;
      if (d.full_passes >= kMaxFullPasses) failed[i] = true;
    }
    any_failed = any_failed || failed[i];
  }
  if (any_failed) DropFailed(failed);
  return any_failed;
}

void MidiIo::DropFailed(const std::vector<bool>& failed) {
  size_t kept = 0;
  for (size_t i = 0; i < devices_.size(); ++i) {
    if (failed[i]) {
      close(devices_[i].fd);
    } else {
      if (kept != i) devices_[kept] = std::move(devices_[i]);
      ++kept;
    }
  }
  devices_.resize(kept);
  device_count.store(static_cast<int>(kept));
  PublishStatus();
}

void MidiIo::DrainOutput() {
  MidiOutMessage m;
  while (out_ != nullptr && out_->Pop(&m)) {
    int length = static_cast<int>(m & 0xFF);
    if (length < 1) continue;
    if (length > 3) length = 3;
    const uint8_t bytes[3] = {static_cast<uint8_t>(m >> 8), static_cast<uint8_t>(m >> 16),
                              static_cast<uint8_t>(m >> 24)};
    for (const MidiDevice& d : devices_) {
      // Results are ignored: a port that rejects the bytes must not hold up
      // the queue.
      if (d.writable) (void)!write(d.fd, bytes, length);
    }
  }
}

void MidiIo::ParseByte(int device, uint8_t b) {
  if (device < 0 || device >= static_cast<int>(devices_.size())) return;
  EngineEvent e;
  if (devices_[device].parser.Parse(b, &e) && events_ != nullptr) events_->Push(e);
}

}  // namespace talv
