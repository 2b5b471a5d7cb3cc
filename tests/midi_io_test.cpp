#include "io/midi_io.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/scratch_dir.h"
#include "support/test_engine.h"

namespace talv {
namespace {

using testing::ScratchDir;

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Generous so a loaded or sanitised run never fails on time; a passing
// test returns as soon as its condition holds.
constexpr auto kDeadline = std::chrono::seconds(5);

template <class Pred>
bool WaitUntil(Pred pred, std::chrono::milliseconds limit = kDeadline) {
  const auto end = Clock::now() + limit;
  while (!pred()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

struct Msg {
  uint8_t a, b, c;
  bool operator==(const Msg& o) const { return a == o.a && b == o.b && c == o.c; }
};

std::ostream& operator<<(std::ostream& os, const Msg& m) {
  char text[20];
  std::snprintf(text, sizeof(text), "{%02X %02X %02X}", m.a, m.b, m.c);
  return os << text;
}

std::vector<Msg> ParseAll(const Bytes& bytes) {
  MidiParser parser;
  std::vector<Msg> out;
  for (uint8_t b : bytes) {
    EngineEvent e;
    if (parser.Parse(b, &e)) {
      EXPECT_EQ(e.type, EngineEventType::MidiIn);
      EXPECT_EQ(e.voice, 0);
      out.push_back({e.a, e.b, e.c});
    }
  }
  return out;
}

// ---------------------------------------------------------------- parser

struct ParseCase {
  const char* what;
  Bytes in;
  std::vector<Msg> out;
};

TEST(MidiParserTest, ByteStreamsGiveExactMessages) {
  const ParseCase kCases[] = {
      {"running status", {0x90, 0x3C, 0x64, 0x3E, 0x64}, {{0x90, 0x3C, 0x64}, {0x90, 0x3E, 0x64}}},
      {"one data byte", {0xC0, 0x05}, {{0xC0, 0x05, 0}}},
      {"one data byte, running", {0xD0, 0x40, 0x41}, {{0xD0, 0x40, 0}, {0xD0, 0x41, 0}}},
      {"pitch bend", {0xE3, 0x00, 0x40}, {{0xE3, 0x00, 0x40}}},
      {"clock inside a note", {0x90, 0xF8, 0x3C, 0x64}, {{0xF8, 0, 0}, {0x90, 0x3C, 0x64}}},
      {"start between data bytes", {0x90, 0x3C, 0xFA, 0x64}, {{0xFA, 0, 0}, {0x90, 0x3C, 0x64}}},
      {"undefined real-time passes", {0xF9, 0xFD}, {{0xF9, 0, 0}, {0xFD, 0, 0}}},
      {"sysex then note", {0xF0, 0x43, 0x10, 0xF7, 0x90, 0x3C, 0x64}, {{0x90, 0x3C, 0x64}}},
      {"data after sysex, no running status", {0xF0, 0x01, 0xF7, 0x3C, 0x64}, {}},
      {"data after sysex continues running status",
       {0x90, 0x3C, 0x64, 0xF0, 0x01, 0xF7, 0x3E, 0x64},
       {{0x90, 0x3C, 0x64}, {0x90, 0x3E, 0x64}}},
      {"real-time inside sysex", {0xF0, 0x01, 0xF8, 0x02, 0xF7}, {{0xF8, 0, 0}}},
      {"sysex abandons a half message", {0x90, 0x3C, 0xF0, 0xF7, 0x3E, 0x64}, {{0x90, 0x3E, 0x64}}},
      {"tune request clears running status", {0x90, 0x3C, 0x64, 0xF6, 0x3E, 0x64}, {{0x90, 0x3C, 0x64}}},
      {"undefined common clears running status", {0x90, 0x3C, 0xF4, 0x64, 0xF5, 0x01}, {}},
      {"song position is not running", {0xF2, 0x01, 0x02, 0x03, 0x04}, {{0xF2, 0x01, 0x02}}},
      {"song select", {0xF3, 0x05, 0x06}, {{0xF3, 0x05, 0}}},
      {"time code quarter frame", {0xF1, 0x7F}, {{0xF1, 0x7F, 0}}},
      {"data without status", {0x3C, 0x64, 0x01}, {}},
      {"new status drops a half message", {0x90, 0x3C, 0x80, 0x3C, 0x00}, {{0x80, 0x3C, 0x00}}},
      // A sysex cut short by its sender must not swallow what follows.
      {"truncated sysex, note", {0xF0, 0x43, 0x10, 0x90, 0x3C, 0x64, 0x3E, 0x64},
       {{0x90, 0x3C, 0x64}, {0x90, 0x3E, 0x64}}},
      {"truncated sysex, program", {0xF0, 0x43, 0xC1, 0x05}, {{0xC1, 0x05, 0}}},
      {"truncated sysex, song position", {0xF0, 0x01, 0xF2, 0x10, 0x20}, {{0xF2, 0x10, 0x20}}},
      {"truncated sysex, tune request", {0xF0, 0x01, 0xF6, 0x3C}, {}},
      {"sysex restarted", {0xF0, 0x01, 0xF0, 0x02, 0xF7, 0xB0, 0x07, 0x64}, {{0xB0, 0x07, 0x64}}},
  };
  for (const ParseCase& c : kCases) {
    EXPECT_EQ(ParseAll(c.in), c.out) << c.what;
  }
}

// ------------------------------------------------------ pseudo-terminals

// One pseudo-terminal in raw mode; the port under test is its slave side,
// the test plays the gear on the master side.
struct PtyPort {
  int master = -1;
  std::string slave_path;
  std::string link;  // the port's entry in the device folder

  bool Open() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
    char name[128];
    if (ptsname_r(master, name, sizeof(name)) != 0) return false;
    slave_path = name;
    // Terminal settings made on the master apply to the slave.
    termios t;
    if (tcgetattr(master, &t) != 0) return false;
    cfmakeraw(&t);
    if (tcsetattr(master, TCSANOW, &t) != 0) return false;
    return fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK) == 0;
  }
  void Close() {
    if (master >= 0) close(master);
    master = -1;
  }
  // The entry goes first: a closed terminal's number is soon handed to
  // another process, whose port a rescan must not find under this name.
  void Unplug() {
    unlink(link.c_str());
    Close();
  }
  bool Send(const Bytes& bytes) const {
    return write(master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  // Reads until `count` bytes arrived or `limit` ran out.
  Bytes Receive(size_t count, std::chrono::milliseconds limit = kDeadline) const {
    Bytes got;
    WaitUntil(
        [&] {
          uint8_t buffer[64];
          const ssize_t n = read(master, buffer, sizeof(buffer));
          if (n > 0) got.insert(got.end(), buffer, buffer + n);
          return got.size() >= count;
        },
        limit);
    return got;
  }
};

std::vector<std::string> SplitNames(const std::string& text) {
  std::vector<std::string> names;
  std::stringstream in(text);
  std::string name;
  while (std::getline(in, name, ',')) {
    if (!name.empty() && name[0] == ' ') name.erase(0, 1);
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class MidiPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.empty());
    chmod(dir.c_str(), 0755);
  }
  void TearDown() override {
    io.reset();
    for (auto& p : ports) p->Unplug();
  }

  PtyPort* AddPort(const std::string& name) {
    auto port = std::make_unique<PtyPort>();
    EXPECT_TRUE(port->Open());
    port->link = dir + "/" + name;
    EXPECT_EQ(symlink(port->slave_path.c_str(), port->link.c_str()), 0);
    ports.push_back(std::move(port));
    return ports.back().get();
  }

  MidiIo& StartIo(std::vector<std::string> extra = {}, int64_t interval_ns = MidiIo::kDefaultRescanIntervalNs) {
    io = std::make_unique<MidiIo>(dir, std::move(extra));
    io->SetRescanInterval(interval_ns);
    io->Start(&events, &out);
    return *io;
  }

  bool WaitForStatus(const std::vector<std::string>& names) {
    std::vector<std::string> want = names;
    std::sort(want.begin(), want.end());
    if (want.empty()) want = {"NO MIDI DEVICE"};
    return WaitUntil([&] {
      return SplitNames(io->StatusText()) == want && io->device_count.load() == static_cast<int>(names.size());
    });
  }

  std::vector<Msg> WaitEvents(size_t count) {
    std::vector<Msg> got;
    WaitUntil([&] {
      EngineEvent e;
      while (events.PopUpTo(events.Written(), &e)) got.push_back({e.a, e.b, e.c});
      return got.size() >= count;
    });
    return got;
  }

  ScratchDir scratch{"talv_midi"};
  const std::string dir = scratch.path;
  EventQueue events;
  MidiOutQueue out;
  std::vector<std::unique_ptr<PtyPort>> ports;
  std::unique_ptr<MidiIo> io;
};

TEST_F(MidiPortTest, InputBytesBecomeEventsAcrossReads) {
  PtyPort* port = AddPort("midiC0D0");
  StartIo();
  ASSERT_TRUE(WaitForStatus({"midiC0D0"}));
  // One byte per write, so messages are split across reads.
  const Bytes stream = {0x90, 0x3C, 0x64, 0x3E, 0xF8, 0x64, 0xF0, 0x43, 0x10, 0xB0, 0x07, 0x64, 0xC2, 0x05};
  for (uint8_t b : stream) ASSERT_TRUE(port->Send({b}));
  const std::vector<Msg> want = {
      {0x90, 0x3C, 0x64}, {0xF8, 0, 0}, {0x90, 0x3E, 0x64}, {0xB0, 0x07, 0x64}, {0xC2, 0x05, 0}};
  EXPECT_EQ(WaitEvents(want.size()), want);
}

TEST_F(MidiPortTest, OutputReachesEveryPortAsBytes) {
  PtyPort* a = AddPort("midiC0D0");
  PtyPort* b = AddPort("midiC1D0");
  StartIo();
  ASSERT_TRUE(WaitForStatus({"midiC0D0", "midiC1D0"}));
  out.Push(MakeMidiOut(1, 0xFA));
  out.Push(MakeMidiOut(3, 0x90, 0x3C, 0x64));
  out.Push(MakeMidiOut(2, 0xC0, 0x05));
  out.Push(MakeMidiOut(1, 0xF8));
  const Bytes want = {0xFA, 0x90, 0x3C, 0x64, 0xC0, 0x05, 0xF8};
  EXPECT_EQ(a->Receive(want.size()), want);
  EXPECT_EQ(b->Receive(want.size()), want);
}

TEST_F(MidiPortTest, FindsPortsByFolderAndPathList) {
  StartIo({dir + "/midi0", dir + "/midi1"});
  ASSERT_TRUE(WaitUntil([&] { return !io->rescan.load(); }));
  EXPECT_EQ(io->StatusText(), "NO MIDI DEVICE");
  EXPECT_EQ(io->device_count.load(), 0);

  // Only "midiC*" entries of the folder count; listed paths count when they
  // exist, whatever their name.
  AddPort("midiC0D0");
  AddPort("pcmC0D0p");
  AddPort("midi0");
  io->rescan.store(true);
  EXPECT_TRUE(WaitForStatus({"midiC0D0", "midi0"}));
}

TEST_F(MidiPortTest, MissingFolderMeansNoDevice) {
  io = std::make_unique<MidiIo>(dir + "/absent", std::vector<std::string>{});
  io->Start(&events, &out);
  ASSERT_TRUE(WaitUntil([&] { return !io->rescan.load(); }));
  EXPECT_EQ(io->StatusText(), "NO MIDI DEVICE");
  EXPECT_EQ(io->device_count.load(), 0);
}

TEST_F(MidiPortTest, UnpluggedPortsAreDropped) {
  PtyPort* a = AddPort("midiC0D0");
  PtyPort* b = AddPort("midiC1D0");
  // A short interval lets the follow-up scan run within the test.
  StartIo({}, 5'000'000);
  ASSERT_TRUE(WaitForStatus({"midiC0D0", "midiC1D0"}));
  a->Unplug();
  ASSERT_TRUE(WaitForStatus({"midiC1D0"}));
  ASSERT_TRUE(b->Send({0x90, 0x3C, 0x64}));
  EXPECT_EQ(WaitEvents(1), (std::vector<Msg>{{0x90, 0x3C, 0x64}}));
  out.Push(MakeMidiOut(1, 0xFC));
  EXPECT_EQ(b->Receive(1), Bytes{0xFC});
  b->Unplug();
  EXPECT_TRUE(WaitForStatus({}));
}

TEST_F(MidiPortTest, FailingPortIsDroppedWithoutDisturbingOthers) {
  PtyPort* good = AddPort("midiC0D0");
  // An empty file reads as end of file on every pass: a port that fails
  // again each time it is opened.
  const int empty = open((dir + "/midiC9D0").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(empty, 0);
  close(empty);
  StartIo({}, int64_t{3600} * 1'000'000'000);
  ASSERT_TRUE(WaitForStatus({"midiC0D0"})) << io->StatusText();

  // Were the ports reopened after each failure, the half message would be
  // lost with the parser state.
  ASSERT_TRUE(good->Send({0x90, 0x3C}));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ASSERT_TRUE(good->Send({0x64}));
  EXPECT_EQ(WaitEvents(1), (std::vector<Msg>{{0x90, 0x3C, 0x64}}));

  // No scan until the interval has passed...
  AddPort("midiC1D0");
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(io->device_count.load(), 1);
  // ...unless asked for.
  io->rescan.store(true);
  EXPECT_TRUE(WaitForStatus({"midiC0D0", "midiC1D0"}));
}

// Entries under a port's name that are not MIDI ports: a folder is never a
// port, and a device that delivers without end (a link to /dev/zero) is
// dropped within moments instead of keeping the thread busy. A real port
// beside them works on.
TEST_F(MidiPortTest, OddEntriesAreNotPortsAndDoNotSpin) {
  ASSERT_EQ(mkdir((dir + "/midiC3D0").c_str(), 0755), 0);
  ASSERT_EQ(symlink("/dev/zero", (dir + "/midiC4D0").c_str()), 0);
  PtyPort* port = AddPort("midiC0D0");
  StartIo();
  ASSERT_TRUE(WaitForStatus({"midiC0D0"}));
  // The thread spends its time waiting, not reading zeros.
  timespec cpu_start{}, cpu_end{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu_start);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu_end);
  const double cpu = (cpu_end.tv_sec - cpu_start.tv_sec) + 1e-9 * (cpu_end.tv_nsec - cpu_start.tv_nsec);
  EXPECT_LT(cpu, 0.05) << "seconds of CPU in 0.3 s";
  ASSERT_TRUE(port->Send({0x90, 0x40, 0x50}));
  EXPECT_EQ(WaitEvents(1), (std::vector<Msg>{{0x90, 0x40, 0x50}}));
}

TEST_F(MidiPortTest, StopIsHarmlessAndClosesPorts) {
  MidiIo idle(dir, {});
  idle.Stop();
  idle.Stop();
  EXPECT_EQ(idle.StatusText(), "NO MIDI DEVICE");

  AddPort("midiC0D0");
  StartIo();
  ASSERT_TRUE(WaitForStatus({"midiC0D0"}));
  io->Stop();
  EXPECT_EQ(io->device_count.load(), 0);
  EXPECT_EQ(io->StatusText(), "NO MIDI DEVICE");
  io->Stop();
  // Started again, it finds the port again.
  io->Start(&events, &out);
  EXPECT_TRUE(WaitForStatus({"midiC0D0"}));
}

// Child exit codes of the one-way port check.
enum : int { kChildOk = 0, kChildNoPorts = 10, kChildNoInput, kChildNoOutput, kChildWroteReadOnly, kChildSkip = 77 };

int CheckOneWayPorts(const std::string& dir, const PtyPort& in_only, const PtyPort& out_only) {
  if (geteuid() == 0) {
    // Root opens anything; as nobody the file modes decide.
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) return kChildSkip;
  }
  EventQueue events;
  MidiOutQueue out;
  MidiIo io(dir, {});
  io.Start(&events, &out);
  if (!WaitUntil([&] { return io.device_count.load() == 2; })) return kChildNoPorts;
  if (!in_only.Send({0x90, 0x3C, 0x64})) return kChildNoInput;
  EngineEvent e{};
  const bool got = WaitUntil([&] { return events.PopUpTo(events.Written(), &e); });
  if (!got || e.a != 0x90 || e.b != 0x3C || e.c != 0x64) return kChildNoInput;
  out.Push(MakeMidiOut(1, 0xF8));
  if (out_only.Receive(1) != Bytes{0xF8}) return kChildNoOutput;
  if (!in_only.Receive(1, std::chrono::milliseconds(50)).empty()) return kChildWroteReadOnly;
  return kChildOk;
}

TEST_F(MidiPortTest, OneWayPortsAreStillUsed) {
  PtyPort* in_only = AddPort("midiC0D0");
  PtyPort* out_only = AddPort("midiC1D0");
  ASSERT_EQ(chmod(in_only->slave_path.c_str(), 0444), 0);
  ASSERT_EQ(chmod(out_only->slave_path.c_str(), 0222), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) _exit(CheckOneWayPorts(dir, *in_only, *out_only));
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kChildSkip) GTEST_SKIP() << "cannot drop root rights here";
  EXPECT_EQ(WEXITSTATUS(status), kChildOk)
      << "10 no ports, 11 no input from the read-only port, 12 no output to the write-only port, "
         "13 bytes written to the read-only port";
}

TEST_F(MidiPortTest, EngineClockGoesOutAndNotesComeIn) {
  PtyPort* port = AddPort("midiC0D0");
  testing::TestRig rig;
  rig.settings.midi_clock_out = 1;
  io = std::make_unique<MidiIo>(dir, std::vector<std::string>{});
  io->Start(&rig.engine.events, &rig.engine.midi_out);
  ASSERT_TRUE(WaitForStatus({"midiC0D0"}));

  rig.engine.events.Push({EngineEventType::Play, 0, 0, 0, 0});
  rig.Render(1);
  const Bytes got = port->Receive(2);
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[0], 0xFA);
  EXPECT_EQ(got[1], 0xF8);

  ASSERT_TRUE(port->Send({0x90, 0x3C, 0x64}));
  EXPECT_TRUE(WaitUntil([&] {
    rig.Render(1);
    return rig.voice(0)->note_on_calls > 0;
  }));
  EXPECT_EQ(rig.voice(0)->last_note, 0x3C);
}

}  // namespace
}  // namespace talv
