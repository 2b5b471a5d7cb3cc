#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "io/wav_recorder.h"
#include "io/wav_repair.h"
#include "io/wav_writer.h"
#include "support/file_size_cap.h"
#include "support/scratch_dir.h"

namespace talv {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::FileSizeCap;
using Bytes = std::vector<uint8_t>;

// ---- Test-side WAV reader, written from the file format alone. ----

struct WavData {
  bool ok = false;
  uint32_t riff_size = 0, data_size = 0;
  int format = 0, channels = 0, rate = 0, byte_rate = 0, block_align = 0, bits = 0;
  std::vector<int32_t> samples;  // interleaved
  int Frames() const { return channels ? static_cast<int>(samples.size()) / channels : 0; }
};

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

uint32_t Le(const Bytes& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[at + i];
  return v;
}

WavData ReadWav(const std::string& path) {
  WavData w;
  const Bytes b = ReadBytes(path);
  if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
      std::string(b.begin() + 8, b.begin() + 12) != "WAVE") {
    return w;
  }
  w.riff_size = Le(b, 4, 4);
  bool have_fmt = false;
  for (size_t at = 12; at + 8 <= b.size();) {
    const std::string id(b.begin() + at, b.begin() + at + 4);
    const uint32_t size = Le(b, at + 4, 4);
    const size_t body = at + 8;
    if (id == "fmt " && size >= 16 && body + 16 <= b.size()) {
      w.format = Le(b, body, 2);
      w.channels = Le(b, body + 2, 2);
      w.rate = Le(b, body + 4, 4);
      w.byte_rate = Le(b, body + 8, 4);
      w.block_align = Le(b, body + 12, 2);
      w.bits = Le(b, body + 14, 2);
      have_fmt = true;
    } else if (id == "data" && have_fmt) {
      w.data_size = size;
      const int width = w.bits / 8;
      if (width != 2 && width != 3) return w;
      if (body + size > b.size()) return w;  // header claims more than the file holds
      for (size_t p = body; p + width <= body + size; p += width) {
        int32_t v = static_cast<int32_t>(Le(b, p, width));
        const int32_t sign = 1 << (width * 8 - 1);
        if (v & sign) v -= sign << 1;
        w.samples.push_back(v);
      }
      w.ok = true;
      return w;
    }
    at = body + size + (size & 1);
  }
  return w;
}

double FullScale(int bits) { return bits == 16 ? 32767.0 : 8388607.0; }

// A float that must come back as exactly the integer sample `s`.
float FromInt(int32_t s, int bits) { return static_cast<float>(s / FullScale(bits)); }

// ---- soxi ----

bool HaveSoxi() { return std::system("command -v soxi >/dev/null 2>&1") == 0; }

// One soxi property with its warnings folded in, so any complaint fails the match.
std::string Soxi(const char* option, const std::string& path) {
  const std::string cmd = std::string("soxi -V2 ") + option + " '" + path + "' 2>&1";
  std::FILE* p = popen(cmd.c_str(), "r");
  if (!p) return "popen failed";
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  const int status = pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return status == 0 ? out : "exit " + std::to_string(status) + ": " + out;
}

void ExpectSoxiAccepts(const std::string& path, int bits, int frames) {
  EXPECT_EQ(Soxi("-t", path), "wav") << path;
  EXPECT_EQ(Soxi("-c", path), "2") << path;
  EXPECT_EQ(Soxi("-r", path), "48000") << path;
  EXPECT_EQ(Soxi("-b", path), std::to_string(bits)) << path;
  EXPECT_EQ(Soxi("-s", path), std::to_string(frames)) << path;
}

// ---- Fixtures and helpers ----

class WavTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir.empty()); }
  ScratchDir scratch{"talv_wav"};
  const std::string dir = scratch.path;
};

// One block for Push: mix and eight stems, left and right planar.
struct Block {
  float mix_left[kBlockFrames], mix_right[kBlockFrames];
  float stems[2][kVoiceCount][kBlockFrames];
  void PushTo(WavRecorder& r) const { r.Push(mix_left, mix_right, &stems[0][0][0], &stems[1][0][0]); }
};

// Block `n` carries integer targets that identify block, frame, voice and side.
int32_t Target(int n, int frame, int voice, int side) {
  const int32_t v = (voice + 1) * 100000 + n * kBlockFrames + frame;
  return side == 0 ? v : -v;
}

Block MakeBlock(int n, int bits) {
  Block b;
  for (int f = 0; f < kBlockFrames; ++f) {
    b.mix_left[f] = FromInt(Target(n, f, -1, 0), bits);
    b.mix_right[f] = FromInt(Target(n, f, -1, 1), bits);
    for (int v = 0; v < kVoiceCount; ++v) {
      b.stems[0][v][f] = FromInt(Target(n, f, v, 0), bits);
      b.stems[1][v][f] = FromInt(Target(n, f, v, 1), bits);
    }
  }
  return b;
}

// Expects `w` to hold blocks 0..blocks-1 of `voice` (-1: the mix) exactly.
void ExpectBlocks(const WavData& w, int blocks, int voice) {
  ASSERT_TRUE(w.ok);
  ASSERT_EQ(w.Frames(), blocks * kBlockFrames);
  int mismatches = 0;
  for (int n = 0; n < blocks; ++n) {
    for (int f = 0; f < kBlockFrames; ++f) {
      const size_t i = 2 * static_cast<size_t>(n * kBlockFrames + f);
      mismatches += w.samples[i] != Target(n, f, voice, 0);
      mismatches += w.samples[i + 1] != Target(n, f, voice, 1);
    }
  }
  EXPECT_EQ(mismatches, 0) << "voice " << voice;
}

std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

bool WaitUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 500 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

// ---- WavWriter ----

// Edge values per frame: full scale, half scale (a rounding tie), beyond full
// scale, NaN and the infinities, which must be silence rather than a click.
const float kInf = std::numeric_limits<float>::infinity();
const float kEdgeFrames[] = {1.0f, -1.0f, 0.5f, -0.5f, 2.0f, std::nanf(""), kInf, -kInf};

TEST_F(WavTest, HeaderAndSampleBytesArePinned) {
  const Bytes head16 = {'R', 'I', 'F', 'F', 52, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                        16, 0, 0, 0, 1, 0, 2, 0, 0x80, 0xBB, 0, 0, 0x00, 0xEE, 0x02, 0x00,
                        4, 0, 16, 0, 'd', 'a', 't', 'a', 16, 0, 0, 0};
  const Bytes data16 = {0xFF, 0x7F, 0x01, 0x80, 0x00, 0x40, 0x00, 0xC0,
                        0xFF, 0x7F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  const Bytes head24 = {'R', 'I', 'F', 'F', 60, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                        16, 0, 0, 0, 1, 0, 2, 0, 0x80, 0xBB, 0, 0, 0x00, 0x65, 0x04, 0x00,
                        6, 0, 24, 0, 'd', 'a', 't', 'a', 24, 0, 0, 0};
  const Bytes data24 = {0xFF, 0xFF, 0x7F, 0x01, 0x00, 0x80, 0x00, 0x00, 0x40, 0x00, 0x00, 0xC0,
                        0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  struct Case {
    int bits;
    const Bytes& head;
    const Bytes& data;
  } cases[] = {{16, head16, data16}, {24, head24, data24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    const std::string path = dir + "/edge" + std::to_string(c.bits) + ".wav";
    WavWriter w;
    ASSERT_TRUE(w.Open(path, 2, c.bits, 48000));
    // The header is on the card from the start, declaring no samples yet.
    Bytes early = ReadBytes(path);
    ASSERT_EQ(early.size(), 44u);
    EXPECT_EQ(Le(early, 40, 4), 0u);
    EXPECT_EQ(Le(early, 4, 4), 36u);
    ASSERT_TRUE(w.WriteFrames(kEdgeFrames, 4));
    ASSERT_TRUE(w.Close());
    Bytes expected = c.head;
    expected.insert(expected.end(), c.data.begin(), c.data.end());
    EXPECT_EQ(ReadBytes(path), expected);
    if (HaveSoxi()) ExpectSoxiAccepts(path, c.bits, 4);
  }
}

TEST_F(WavTest, ReadsBackSampleExactAndSoxiAgrees) {
  for (int bits : {16, 24}) {
    SCOPED_TRACE(bits);
    const int32_t top = static_cast<int32_t>(FullScale(bits));
    // Full scale, zero, the smallest steps and a spread of values in between.
    std::vector<int32_t> targets = {top, -top, 0, 1, -1, top - 1, -top + 1};
    uint32_t seed = 12345;
    while (targets.size() < 2 * 1500) {
      seed = seed * 1664525u + 1013904223u;
      targets.push_back(static_cast<int32_t>(seed % (2u * top + 1)) - top);
    }
    std::vector<float> in;
    for (int32_t t : targets) in.push_back(FromInt(t, bits));
    const std::string path = dir + "/exact" + std::to_string(bits) + ".wav";
    WavWriter w;
    ASSERT_TRUE(w.Open(path, 2, bits, 48000));
    // Several calls of different sizes, as the recorder and its scratch see them.
    ASSERT_TRUE(w.WriteFrames(in.data(), 7));
    ASSERT_TRUE(w.WriteFrames(in.data() + 14, 1000));
    ASSERT_TRUE(w.WriteFrames(in.data() + 2014, 493));
    EXPECT_EQ(w.data_bytes, 1500u * 2u * (bits / 8));
    ASSERT_TRUE(w.Close());
    const WavData r = ReadWav(path);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.format, 1);
    EXPECT_EQ(r.channels, 2);
    EXPECT_EQ(r.rate, 48000);
    EXPECT_EQ(r.bits, bits);
    EXPECT_EQ(r.riff_size, r.data_size + 36);
    EXPECT_EQ(r.samples, targets);
    if (HaveSoxi()) ExpectSoxiAccepts(path, bits, 1500);
  }
  if (!HaveSoxi()) GTEST_SKIP() << "soxi not installed; format checked by the test reader only";
}

TEST_F(WavTest, WriterRefusesWhatCannotBeWritten) {
  WavWriter w;
  // Nothing to write into, and formats this writer does not produce.
  const float frame[2] = {0.1f, 0.2f};
  EXPECT_FALSE(w.WriteFrames(frame, 1));
  EXPECT_FALSE(w.Open(dir + "/x.wav", 2, 8, 48000));
  EXPECT_FALSE(w.Open(dir + "/x.wav", 2, 32, 48000));
  EXPECT_FALSE(w.Open(dir + "/missing/x.wav", 2, 16, 48000));
  EXPECT_FALSE(w.IsOpen());
  // A header that cannot reach the device is a failed open, not a file.
  EXPECT_FALSE(w.Open("/dev/full", 2, 16, 48000));
  EXPECT_FALSE(w.IsOpen());
}

TEST_F(WavTest, WriterStopsBelowTheRiffSizeLimit) {
  const std::string path = dir + "/limit.wav";
  WavWriter w;
  ASSERT_TRUE(w.Open(path, 2, 16, 48000));
  // Pretend nearly 4 GiB went out: room for five frames and one spare byte.
  w.data_bytes = WavWriter::kMaxDataBytes - 21;
  std::vector<float> frames(12, 0.25f);
  EXPECT_FALSE(w.WriteFrames(frames.data(), 6));
  EXPECT_EQ(w.data_bytes, WavWriter::kMaxDataBytes - 21);
  EXPECT_TRUE(w.WriteFrames(frames.data(), 5));
  EXPECT_FALSE(w.WriteFrames(frames.data(), 1));
  ASSERT_TRUE(w.Close());
  const Bytes b = ReadBytes(path);
  ASSERT_EQ(b.size(), 44u + 20u);
  EXPECT_EQ(Le(b, 40, 4), WavWriter::kMaxDataBytes - 1);
  EXPECT_EQ(Le(b, 4, 4), 0xFFFFFFFFu - 1);  // data + 36, not wrapped past 4 GiB
}

TEST_F(WavTest, FailedWriteIsNotCountedAndLeavesAValidFile) {
  const std::string path = dir + "/short.wav";
  std::vector<float> frames(2 * 100);
  for (int i = 0; i < 200; ++i) frames[i] = FromInt(i * 100 - 5000, 16);
  WavWriter w;
  {
    FileSizeCap cap(44 + 4 * 90);
    ASSERT_TRUE(w.Open(path, 2, 16, 48000));
    ASSERT_TRUE(w.WriteFrames(frames.data(), 60));
    EXPECT_FALSE(w.WriteFrames(frames.data() + 120, 40));  // only 30 frames fit
    EXPECT_EQ(w.data_bytes, 240u);
    EXPECT_FALSE(w.WriteFrames(frames.data(), 1));  // no writes after a failure
    EXPECT_TRUE(w.Close());
  }
  const WavData r = ReadWav(path);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.data_size, 240u);
  EXPECT_EQ(ReadBytes(path).size(), 44u + 240u);  // the half-written block is cut off
  ASSERT_EQ(r.Frames(), 60);
  for (int i = 0; i < 120; ++i) ASSERT_EQ(r.samples[i], i * 100 - 5000);
  if (HaveSoxi()) ExpectSoxiAccepts(path, 16, 60);
}

// ---- WavRecorder ----

const std::vector<std::string> kNames = {"VORNEL", "TESMAR", "KALVO",  "DURNIG",
                                         "ORLUN",  "FENDRA", "HOLMET", "ZEBRUN"};

TEST_F(WavTest, RecordsMixAndEightStemsSampleExact) {
  const std::string folder = dir + "/recordings";
  WavRecorder rec;
  const std::string path = rec.Start(folder, true, 24, kNames);
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(rec.recording.load());
  EXPECT_EQ(path, rec.path);
  const std::string name = fs::path(path).filename();
  EXPECT_EQ(name.rfind("TALVIREN_", 0), 0u);
  EXPECT_EQ(name.size(), std::string("TALVIREN_20240101_120000.wav").size());
  const int blocks = 40;
  for (int n = 0; n < blocks; ++n) {
    MakeBlock(n, 24).PushTo(rec);
    if (n % 8 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(rec.frames_written.load(), blocks * kBlockFrames);
  rec.Stop();
  EXPECT_FALSE(rec.recording.load());
  EXPECT_EQ(rec.path, path);
  EXPECT_EQ(rec.dropped_blocks.load(), 0);
  EXPECT_EQ(rec.stopped_by.load(), RecordStop::kNone);

  const std::string stems = path.substr(0, path.size() - 4) + "_stems";
  std::vector<std::string> expected;
  for (int v = 0; v < 8; ++v) expected.push_back(std::to_string(v + 1) + "_" + kNames[v] + ".wav");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Listing(stems), expected);
  ExpectBlocks(ReadWav(path), blocks, -1);
  for (int v = 0; v < 8; ++v) {
    ExpectBlocks(ReadWav(stems + "/" + std::to_string(v + 1) + "_" + kNames[v] + ".wav"), blocks, v);
  }
  if (HaveSoxi()) {
    ExpectSoxiAccepts(path, 24, blocks * kBlockFrames);
    ExpectSoxiAccepts(stems + "/8_ZEBRUN.wav", 24, blocks * kBlockFrames);
  }
  // Pushes after the stop go nowhere.
  MakeBlock(0, 24).PushTo(rec);
  EXPECT_EQ(rec.frames_written.load(), blocks * kBlockFrames);
}

TEST_F(WavTest, StemsOffWritesOnlyTheMixAndUnnamedStemsAreVoice) {
  const std::string folder = dir + "/rec";
  WavRecorder rec;
  const std::string mix = rec.Start(folder, false, 16);
  ASSERT_FALSE(mix.empty());
  for (int n = 0; n < 3; ++n) MakeBlock(n, 16).PushTo(rec);
  rec.Stop();
  EXPECT_EQ(Listing(folder), std::vector<std::string>{fs::path(mix).filename()});
  ExpectBlocks(ReadWav(mix), 3, -1);
  // The slots carried only the mix: the stem region of a slot stays untouched.
  for (int i = WavRecorder::kBufferFloats; i < WavRecorder::kSlotFloats; ++i) {
    ASSERT_EQ(rec.ring[i], 0.0f) << i;
  }

  const std::string second = rec.Start(folder, true, 16, {"ONLY"});
  ASSERT_FALSE(second.empty());
  rec.Stop();
  const auto stems = Listing(second.substr(0, second.size() - 4) + "_stems");
  ASSERT_EQ(stems.size(), 8u);
  EXPECT_EQ(stems[0], "1_ONLY.wav");
  EXPECT_EQ(stems[1], "2_VOICE.wav");
  EXPECT_EQ(stems[7], "8_VOICE.wav");
  if (HaveSoxi()) ExpectSoxiAccepts(second.substr(0, second.size() - 4) + "_stems/2_VOICE.wav", 16, 0);
}

// Stamp part of a recording path: TALVIREN_<stamp>[_k].wav.
std::string StampOf(const std::string& path) {
  return fs::path(path).filename().string().substr(9, 15);
}

TEST_F(WavTest, NamesWithinOneSecondGetSuffixes) {
  const std::string folder = dir + "/rec";
  WavRecorder rec;
  // Retried when the clock ticks over a second between the starts.
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
      paths.push_back(rec.Start(folder, false, 16));
      rec.Stop();
    }
    // A leftover stems folder alone also takes the name.
    fs::remove(paths[0]);
    fs::create_directories(paths[0].substr(0, paths[0].size() - 4) + "_stems");
    paths.push_back(rec.Start(folder, false, 16));
    rec.Stop();
    const std::string stamp = StampOf(paths[0]);
    bool same_second = true;
    for (const auto& p : paths) same_second = same_second && StampOf(p) == stamp;
    if (!same_second) continue;
    const std::string base = folder + "/TALVIREN_" + stamp;
    EXPECT_EQ(paths[0], base + ".wav");
    EXPECT_EQ(paths[1], base + "_2.wav");
    EXPECT_EQ(paths[2], base + "_3.wav");
    EXPECT_EQ(paths[3], base + "_4.wav");
    return;
  }
  FAIL() << "clock never held still for a second";
}

TEST_F(WavTest, StartWhileRecordingChangesNothing) {
  WavRecorder rec;
  const std::string first = rec.Start(dir, false, 16);
  ASSERT_FALSE(first.empty());
  MakeBlock(0, 16).PushTo(rec);
  EXPECT_EQ(rec.Start(dir, true, 24, kNames), first);
  EXPECT_FALSE(rec.stems_enabled.load());
  EXPECT_EQ(rec.frames_written.load(), kBlockFrames);
  MakeBlock(1, 16).PushTo(rec);
  rec.Stop();
  EXPECT_EQ(Listing(dir).size(), 1u);
  const WavData r = ReadWav(first);
  EXPECT_EQ(r.bits, 16);
  ExpectBlocks(r, 2, -1);
}

TEST_F(WavTest, UncreatableFolderFailsAndLeavesRecorderIdle) {
  const std::string blocker = dir + "/card";
  std::ofstream(blocker) << "a regular file where the folder should go";
  WavRecorder rec;
  EXPECT_EQ(rec.Start(blocker + "/recordings", true, 24, kNames), "");
  EXPECT_FALSE(rec.recording.load());
  EXPECT_FALSE(rec.writer_thread.joinable());
  EXPECT_EQ(rec.path, "");
  MakeBlock(0, 24).PushTo(rec);
  EXPECT_EQ(rec.frames_written.load(), 0);
  rec.Stop();
  // The recorder still works afterwards.
  const std::string ok = rec.Start(dir + "/good", false, 24);
  EXPECT_FALSE(ok.empty());
  rec.Stop();
  EXPECT_TRUE(ReadWav(ok).ok);
}

TEST_F(WavTest, FullRingDropsWholeBlocksAndCountsThem) {
  WavRecorder rec;
  const std::string path = rec.Start(dir, false, 24);
  ASSERT_FALSE(path.empty());
  // Pushing a ring's worth takes a millisecond, far under the writer's 20 ms
  // cadence; but a loaded machine can hold this thread back while the writer
  // drains, so it pushes until the ring has overflowed (or ten seconds pass)
  // and then one ring more, so that kept blocks follow dropped ones. The
  // targets must fit 24 bits.
  const int most = (1 << 23) / kBlockFrames - 1;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int pushed = 0;
  int after_first_drop = 0;
  Block block{};
  while (after_first_drop < WavRecorder::kRingBlocks && pushed < most &&
         std::chrono::steady_clock::now() < give_up) {
    for (int f = 0; f < kBlockFrames; ++f) {
      block.mix_left[f] = FromInt(Target(pushed, f, -1, 0), 24);
      block.mix_right[f] = FromInt(Target(pushed, f, -1, 1), 24);
    }
    block.PushTo(rec);
    ++pushed;
    if (rec.dropped_blocks.load() > 0) ++after_first_drop;
  }
  rec.Stop();
  const int dropped = rec.dropped_blocks.load();
  EXPECT_GT(dropped, 0);
  EXPECT_EQ(rec.frames_written.load(), static_cast<int64_t>(pushed - dropped) * kBlockFrames);
  const WavData r = ReadWav(path);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.Frames(), rec.frames_written.load());
  // Kept blocks are whole and in order; the first ring-full is always kept.
  int previous = -1;
  for (int b = 0; b < r.Frames() / kBlockFrames; ++b) {
    const int n = r.samples[2 * b * kBlockFrames] / kBlockFrames;  // mix: n * 192 + frame
    ASSERT_GT(n, previous);
    if (b < WavRecorder::kRingBlocks) {
      ASSERT_EQ(n, b);
    }
    for (int f = 0; f < kBlockFrames; ++f) {
      ASSERT_EQ(r.samples[2 * (b * kBlockFrames + f)], Target(n, f, -1, 0));
      ASSERT_EQ(r.samples[2 * (b * kBlockFrames + f) + 1], Target(n, f, -1, 1));
    }
    previous = n;
  }
}

TEST_F(WavTest, RecordingEndsCleanlyAtTheSizeLimit) {
  WavRecorder rec;
  const std::string path = rec.Start(dir, true, 24, kNames);
  ASSERT_FALSE(path.empty());
  // As if hours had gone out already: room for two more blocks. Set before the
  // first Push, which is what hands the writer new work.
  const uint32_t block = kBlockFrames * 6;
  const uint32_t near = WavWriter::kMaxDataBytes - 2 * block - 100;
  rec.mix_writer.data_bytes = near;
  for (int n = 0; n < 5; ++n) MakeBlock(n, 24).PushTo(rec);
  ASSERT_TRUE(WaitUntil([&] { return !rec.recording.load(); }));
  EXPECT_EQ(rec.stopped_by.load(), RecordStop::kSizeLimit);
  // Files are finished by the writer itself, before anyone calls Stop.
  EXPECT_FALSE(rec.mix_writer.IsOpen());
  const Bytes b = ReadBytes(path);
  ASSERT_EQ(b.size(), 44u + 2 * block);
  EXPECT_EQ(Le(b, 40, 4), near + 2 * block);
  EXPECT_EQ(Le(b, 4, 4), near + 2 * block + 36);
  rec.Stop();
  EXPECT_EQ(rec.stopped_by.load(), RecordStop::kSizeLimit);
  // The stems ended with the mix, on the same whole block.
  const std::string stem = path.substr(0, path.size() - 4) + "_stems/3_KALVO.wav";
  ExpectBlocks(ReadWav(stem), 2, 2);
  // A new recording starts fresh.
  const std::string next = rec.Start(dir, false, 16);
  ASSERT_FALSE(next.empty());
  EXPECT_EQ(rec.stopped_by.load(), RecordStop::kNone);
  MakeBlock(0, 16).PushTo(rec);
  rec.Stop();
  ExpectBlocks(ReadWav(next), 1, -1);
}

TEST_F(WavTest, FailedWriteStopsTheRecordingWithAValidFile) {
  WavRecorder rec;
  std::string path;
  {
    // Room for the header and three blocks of 16-bit stereo.
    FileSizeCap cap(44 + 3 * 768 + 100);
    path = rec.Start(dir, false, 16);
    ASSERT_FALSE(path.empty());
    for (int n = 0; n < 6; ++n) {
      MakeBlock(n, 16).PushTo(rec);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(WaitUntil([&] { return !rec.recording.load(); }));
    EXPECT_EQ(rec.stopped_by.load(), RecordStop::kWriteError);
    rec.Stop();
  }
  EXPECT_EQ(rec.stopped_by.load(), RecordStop::kWriteError);
  const WavData r = ReadWav(path);
  EXPECT_EQ(r.data_size, 3u * 768u);
  EXPECT_EQ(ReadBytes(path).size(), 44u + 3 * 768);
  ExpectBlocks(r, 3, -1);
  if (HaveSoxi()) ExpectSoxiAccepts(path, 16, 3 * kBlockFrames);
}

TEST_F(WavTest, PushRacingStopAndRestartKeepsEachRecordingConsistent) {
  WavRecorder rec;
  std::atomic<bool> run{true};
  // Stands in for the audio thread: pushes numbered blocks without pause.
  std::thread audio([&] {
    // The block number spans both sides: low 23 bits left, the rest right.
    Block b{};
    for (int64_t n = 0; run.load(); ++n) {
      for (int f = 0; f < kBlockFrames; ++f) {
        b.mix_left[f] = FromInt(static_cast<int32_t>(n & 0x7FFFFF), 24);
        b.mix_right[f] = FromInt(static_cast<int32_t>(n >> 23), 24);
      }
      b.PushTo(rec);
    }
  });
  std::vector<std::string> paths;
  std::vector<int64_t> frames;
  for (int i = 0; i < 20; ++i) {
    paths.push_back(rec.Start(dir, false, 24));
    std::this_thread::sleep_for(std::chrono::milliseconds(1 + i % 3));
    rec.Stop();
    frames.push_back(rec.frames_written.load());
  }
  run.store(false);
  audio.join();
  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    const WavData r = ReadWav(paths[i]);
    ASSERT_TRUE(r.ok);
    // Every counted frame is in the file and nothing else is.
    EXPECT_EQ(r.Frames(), frames[i]);
    int64_t previous = -1;
    for (int b = 0; b < r.Frames() / kBlockFrames; ++b) {
      const int32_t low = r.samples[2 * b * kBlockFrames];
      const int32_t high = r.samples[2 * b * kBlockFrames + 1];
      const int64_t n = low + (static_cast<int64_t>(high) << 23);
      ASSERT_GT(n, previous) << "stale or repeated block";
      for (int f = 0; f < kBlockFrames; ++f) {
        ASSERT_EQ(r.samples[2 * (b * kBlockFrames + f)], low);
        ASSERT_EQ(r.samples[2 * (b * kBlockFrames + f) + 1], high);
      }
      previous = n;
    }
  }
}

}  // namespace
}  // namespace talv

namespace talv {
namespace {

// A file that cannot get its header is not left behind as an empty .wav.
TEST_F(WavTest, FailedOpenLeavesNothingBehind) {
  WavWriter w;
  {
    FileSizeCap cap(10);
    EXPECT_FALSE(w.Open(dir + "/tiny.wav", 2, 16, 48000));
  }
  EXPECT_FALSE(fs::exists(dir + "/tiny.wav"));
  // An existing entry is never opened, let alone removed.
  std::ofstream(dir + "/there.wav") << "keep";
  EXPECT_FALSE(w.Open(dir + "/there.wav", 2, 16, 48000));
  EXPECT_EQ(ReadBytes(dir + "/there.wav").size(), 4u);
}

// While recording, the headers follow the data about once a second, so a
// crash loses only the last moments.
TEST_F(WavTest, HeadersCatchUpWhileRecording) {
  WavRecorder rec;
  const std::string path = rec.Start(dir, true, 16, kNames);
  ASSERT_FALSE(path.empty());
  const int blocks = 2 * WavRecorder::kRate / kBlockFrames;  // two seconds
  for (int n = 0; n < blocks; ++n) {
    MakeBlock(n, 16).PushTo(rec);
    // Let the writer catch up before the ring fills, however slow it runs.
    if (n % 100 == 99) {
      ASSERT_TRUE(WaitUntil([&] { return rec.read_index.load() == n + 1; }));
    }
  }
  ASSERT_TRUE(WaitUntil([&] { return rec.read_index.load() == blocks; }));
  const uint32_t second = static_cast<uint32_t>(WavRecorder::kRate) * 4u;
  const std::string stem = path.substr(0, path.size() - 4) + "_stems/2_TESMAR.wav";
  for (const std::string& file : {path, stem}) {
    const Bytes b = ReadBytes(file);
    EXPECT_GE(Le(b, 40, 4), second) << file;
    EXPECT_EQ(Le(b, 4, 4), Le(b, 40, 4) + 36) << file;
  }
  rec.Stop();
}

// One stem failing stops the recording with all nine files ending on the
// same frame.
TEST_F(WavTest, AWriteErrorLeavesEveryFileTheSameLength) {
  WavRecorder rec;
  const std::string path = rec.Start(dir, true, 24, kNames);
  ASSERT_FALSE(path.empty());
  for (int n = 0; n < 2; ++n) MakeBlock(n, 24).PushTo(rec);
  ASSERT_TRUE(WaitUntil([&] { return rec.read_index.load() == 2; }));
  // The writer sleeps between drains; this stem refuses the next block.
  rec.stem_writers[4].failed = true;
  for (int n = 2; n < 4; ++n) MakeBlock(n, 24).PushTo(rec);
  ASSERT_TRUE(WaitUntil([&] { return !rec.recording.load(); }));
  EXPECT_EQ(rec.stopped_by.load(), RecordStop::kWriteError);
  rec.Stop();
  const std::string stems = path.substr(0, path.size() - 4) + "_stems/";
  ExpectBlocks(ReadWav(path), 2, -1);
  for (int v = 0; v < kVoiceCount; ++v)
    ExpectBlocks(ReadWav(stems + std::to_string(v + 1) + "_" + kNames[v] + ".wav"), 2, v);
}

// ---- Repair at start ----

void WriteBytes(const std::string& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                              static_cast<std::streamsize>(b.size()));
}

// A file as a crash leaves it: three blocks of audio behind a header that
// declares `declared` data bytes, and `torn` bytes of a frame cut short.
std::string CrashedTake(const std::string& path, int bits, uint32_t declared, int torn) {
  WavWriter w;
  EXPECT_TRUE(w.Open(path, 2, bits, WavRecorder::kRate));
  for (int n = 0; n < 3; ++n) {
    float frames[2 * kBlockFrames];
    const Block b = MakeBlock(n, bits);
    for (int f = 0; f < kBlockFrames; ++f) {
      frames[2 * f] = b.mix_left[f];
      frames[2 * f + 1] = b.mix_right[f];
    }
    EXPECT_TRUE(w.WriteFrames(frames, kBlockFrames));
  }
  w.Close();
  Bytes b = ReadBytes(path);
  for (int i = 0; i < 4; ++i) {
    b[4 + i] = static_cast<uint8_t>((declared + 36) >> (8 * i));
    b[40 + i] = static_cast<uint8_t>(declared >> (8 * i));
  }
  b.insert(b.end(), static_cast<size_t>(torn), 0x55);
  WriteBytes(path, b);
  return path;
}

// A take killed before its header caught up declares less than it holds (or,
// cut short on its way, more): the start rewrites both sizes from the length,
// in whole frames, and the audio reads back sample exact.
TEST_F(WavTest, RepairSetsTheSizesFromTheLength) {
  const struct {
    int bits;
    uint32_t declared;
    int torn;
  } cases[] = {{16, 0, 0}, {24, 0, 5}, {16, 4 * kBlockFrames, 3}, {24, 1u << 30, 0}, {16, 7, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.bits << " bits, " << c.declared << " declared, " << c.torn
                                    << " torn");
    const std::string path = CrashedTake(dir + "/take.wav", c.bits, c.declared, c.torn);
    uint32_t frames = 0;
    EXPECT_EQ(RepairWavSizes(path, &frames), WavCheck::kRepaired);
    EXPECT_EQ(frames, 3u * kBlockFrames);
    const WavData w = ReadWav(path);
    EXPECT_EQ(w.riff_size, w.data_size + 36);
    EXPECT_EQ(fs::file_size(path), 44u + w.data_size);
    ExpectBlocks(w, 3, -1);
    if (HaveSoxi()) ExpectSoxiAccepts(path, c.bits, 3 * kBlockFrames);
    EXPECT_EQ(RepairWavSizes(path), WavCheck::kSound);
    fs::remove(path);
  }
}

// Only our own canonical files are touched: anything else named .wav, links
// and FIFOs stay exactly as they were.
TEST_F(WavTest, RepairLeavesWhatIsNotOurs) {
  const std::string take = CrashedTake(dir + "/take.wav", 24, 0, 0);
  Bytes other = ReadBytes(take);
  other[36] = 'L';  // a chunk other than data follows the format
  WriteBytes(dir + "/other.wav", other);
  WriteBytes(dir + "/notes.wav", Bytes(100, 'n'));
  WriteBytes(dir + "/short.wav", Bytes(other.begin(), other.begin() + 40));
  fs::create_symlink(take, dir + "/link.wav");
  ASSERT_EQ(mkfifo((dir + "/pipe.wav").c_str(), 0600), 0);
  for (const char* name : {"other.wav", "notes.wav", "short.wav", "link.wav", "pipe.wav"}) {
    const std::string path = dir + "/" + name;
    const Bytes before = fs::is_fifo(path) ? Bytes() : ReadBytes(path);
    EXPECT_EQ(RepairWavSizes(path), WavCheck::kNotOurs) << name;
    if (!fs::is_fifo(path)) {
      EXPECT_EQ(ReadBytes(path), before) << name;
    }
  }
  EXPECT_EQ(ReadWav(take).data_size, 0u) << "reached through the link";
}

// The start looks at every take in the folder and in its stem folders; a
// take killed before its header was written is an empty file, and goes.
TEST_F(WavTest, RepairRecordingsCoversTheStemFolders) {
  fs::create_directories(dir + "/TALVIREN_1_stems");
  fs::create_directories(dir + "/TALVIREN_3_stems");
  fs::create_directories(dir + "/other_folder");
  CrashedTake(dir + "/TALVIREN_1.wav", 24, 0, 0);
  CrashedTake(dir + "/TALVIREN_1_stems/3_KALVO.wav", 24, 0, 2);
  CrashedTake(dir + "/TALVIREN_2.wav", 16, 3 * kBlockFrames * 4, 0);  // finished properly
  CrashedTake(dir + "/TALVIREN_3.wav", 16, 0, 0);
  WriteBytes(dir + "/TALVIREN_3_stems/8_FENDRA.wav", {});
  WriteBytes(dir + "/TALVIREN_4.wav", {});
  CrashedTake(dir + "/other_folder/x.wav", 16, 0, 0);
  WriteBytes(dir + "/other_folder/empty.wav", {});
  const std::vector<WavRepair> repaired = RepairRecordings(dir);
  ASSERT_EQ(repaired.size(), 5u);
  const struct {
    const char* name;
    WavCheck result;
  } expected[] = {{"/TALVIREN_1.wav", WavCheck::kRepaired},
                  {"/TALVIREN_1_stems/3_KALVO.wav", WavCheck::kRepaired},
                  {"/TALVIREN_3.wav", WavCheck::kRepaired},
                  {"/TALVIREN_3_stems/8_FENDRA.wav", WavCheck::kRemoved},
                  {"/TALVIREN_4.wav", WavCheck::kRemoved}};
  for (size_t i = 0; i < repaired.size(); ++i) {
    EXPECT_EQ(repaired[i].path, dir + expected[i].name);
    EXPECT_EQ(repaired[i].result, expected[i].result) << expected[i].name;
    const bool removed = expected[i].result == WavCheck::kRemoved;
    EXPECT_EQ(repaired[i].frames, removed ? 0u : 3u * kBlockFrames) << expected[i].name;
    EXPECT_EQ(fs::exists(repaired[i].path), !removed) << expected[i].name;
  }
  EXPECT_EQ(ReadWav(dir + "/other_folder/x.wav").data_size, 0u);
  EXPECT_TRUE(fs::exists(dir + "/other_folder/empty.wav"));
  EXPECT_TRUE(RepairRecordings(dir).empty());
}

}  // namespace
}  // namespace talv
