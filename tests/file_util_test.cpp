#include "io/file_util.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/file_size_cap.h"
#include "support/scratch_dir.h"

namespace talv {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test. Failures are provoked with paths whose parent is a
// regular file, never with permissions (the tests may run as root).
class FileUtilTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(scratch_.path.empty()); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Put(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
  }
  std::string Get(const std::string& name) const {
    std::string text;
    EXPECT_TRUE(ReadWholeFile(Path(name), text)) << name;
    return text;
  }

  testing::ScratchDir scratch_{"talv_file_util"};
  const fs::path dir_ = scratch_.path;
};

TEST_F(FileUtilTest, EnsureDirectory) {
  EXPECT_TRUE(EnsureDirectory(Path("a/b/c")));
  EXPECT_TRUE(fs::is_directory(Path("a/b/c")));
  EXPECT_TRUE(EnsureDirectory(Path("a/b")));
  Put("file", "x");
  EXPECT_FALSE(EnsureDirectory(Path("file")));
  EXPECT_FALSE(EnsureDirectory(Path("file/sub")));
  EXPECT_EQ(Get("file"), "x");
}

TEST_F(FileUtilTest, FileExists) {
  Put("file", "");
  EXPECT_TRUE(FileExists(Path("file")));
  EXPECT_TRUE(FileExists(dir_.string()));
  EXPECT_FALSE(FileExists(Path("missing")));
  EXPECT_FALSE(FileExists(Path("file/below")));
}

TEST_F(FileUtilTest, ReadWholeFileReturnsEveryByte) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text.push_back(static_cast<char>(i * 7));  // crosses chunks, holds zeros
  Put("data", text);
  EXPECT_EQ(Get("data"), text);
  Put("empty", "");
  std::string out = "old";
  EXPECT_TRUE(ReadWholeFile(Path("empty"), out));
  EXPECT_EQ(out, "");
}

TEST_F(FileUtilTest, ReadWholeFileFailuresLeaveTheOutputAlone) {
  Put("file", "x");
  std::string out = "keep";
  const struct {
    std::string path;
    FileError error;
  } cases[] = {
      {Path("missing"), FileError::kMissing},
      {Path("file/below"), FileError::kMissing},
      {dir_.string(), FileError::kNotAFile},  // a folder opens but cannot be read
  };
  for (const auto& c : cases) {
    FileError error = FileError::kNone;
    EXPECT_FALSE(ReadWholeFile(c.path, out, &error)) << c.path;
    EXPECT_EQ(error, c.error) << c.path;
  }
  EXPECT_EQ(out, "keep");
}

// A FIFO would block the opening for good, a device read without end: only
// regular files are read, and the refusal comes at once.
TEST_F(FileUtilTest, ReadWholeFileRefusesWhatIsNotARegularFile) {
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", Path("zero"));
  fs::create_symlink(Path("loop"), Path("loop"));
  std::string out = "keep";
  for (const char* name : {"fifo", "zero", "loop"}) {
    const auto start = std::chrono::steady_clock::now();
    FileError error = FileError::kNone;
    EXPECT_FALSE(ReadWholeFile(Path(name), out, &error)) << name;
    EXPECT_EQ(error, FileError::kNotAFile) << name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << name;
  }
  EXPECT_EQ(out, "keep");
  // A link to a regular file is read through.
  Put("real", "data");
  fs::create_symlink(Path("real"), Path("link"));
  EXPECT_EQ(Get("link"), "data");
}

TEST_F(FileUtilTest, ReadWholeFileRefusesFilesAboveTheLimit) {
  Put("limit", "");
  fs::resize_file(Path("limit"), kMaxReadFileBytes);
  Put("above", "");
  fs::resize_file(Path("above"), kMaxReadFileBytes + 1);
  std::string out = "keep";
  FileError error = FileError::kNone;
  EXPECT_FALSE(ReadWholeFile(Path("above"), out, &error));
  EXPECT_EQ(error, FileError::kTooLarge);
  EXPECT_EQ(out, "keep");
  EXPECT_TRUE(ReadWholeFile(Path("limit"), out));
  EXPECT_EQ(out.size(), kMaxReadFileBytes);
}

TEST_F(FileUtilTest, WriteFileAtomicCreatesAndReplaces) {
  ASSERT_TRUE(WriteFileAtomic(Path("target"), "first"));
  EXPECT_EQ(Get("target"), "first");
  ASSERT_TRUE(WriteFileAtomic(Path("target"), std::string("sec\0nd", 6)));
  EXPECT_EQ(Get("target"), std::string("sec\0nd", 6));
  ASSERT_TRUE(WriteFileAtomic(Path("target"), ""));
  EXPECT_EQ(Get("target"), "");
  EXPECT_FALSE(FileExists(Path("target.tmp")));
}

TEST_F(FileUtilTest, WriteFileAtomicFailuresKeepThePreviousFile) {
  Put("file", "x");
  FileError error = FileError::kNone;
  EXPECT_FALSE(WriteFileAtomic(Path("file/target"), "new", &error));
  EXPECT_EQ(error, FileError::kMissing);
  EXPECT_FALSE(WriteFileAtomic(Path("missing/target"), "new", &error));
  EXPECT_EQ(error, FileError::kMissing);
  EXPECT_FALSE(FileExists(Path("missing")));
  EXPECT_EQ(Get("file"), "x");

  // The rename cannot replace the target: it is a folder that holds a file.
  fs::create_directory(Path("folder"));
  Put("folder/inside", "kept");
  EXPECT_FALSE(WriteFileAtomic(Path("folder"), "new", &error));
  EXPECT_EQ(error, FileError::kNotAFile);
  EXPECT_EQ(Get("folder/inside"), "kept");

  // The card fills up: the write itself is refused.
  Put("target", "old");
  {
    testing::FileSizeCap cap(100);
    EXPECT_FALSE(WriteFileAtomic(Path("target"), std::string(1000, 'n'), &error));
  }
  EXPECT_EQ(error, FileError::kFull);
  EXPECT_EQ(Get("target"), "old");
  // No temporary file is left behind by any of them.
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_EQ(entry.path().filename().string().find("~talviren-save-"), std::string::npos)
        << entry.path();
}

// Links placed where a temporary file could go are never written through:
// the temporary file has a fresh name and is created exclusively.
TEST_F(FileUtilTest, WriteFileAtomicNeverFollowsAPlacedLink) {
  Put("target", "old");
  Put("victim", "untouched");
  fs::create_symlink(Path("victim"), Path("target.tmp"));
  ASSERT_TRUE(WriteFileAtomic(Path("target"), "new"));
  EXPECT_EQ(Get("target"), "new");
  EXPECT_EQ(Get("victim"), "untouched");
  EXPECT_TRUE(fs::is_symlink(Path("target.tmp")));
  // Nothing but the placed link and the two files is left.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 3);
}

// What a save of one file killed half-way leaves is cleared at the next
// start: exactly the names the atomic writer makes from that file's name.
// The musician's files that only look like them, and links, stay.
TEST_F(FileUtilTest, StaleTemporariesOfAFileAreRemoved) {
  const char* ours[] = {"autosave.tvn.~talviren-save-a1B2c3~", "autosave.tvn.~talviren-save-ZZZZZZ~"};
  const char* theirs[] = {
      "autosave.tvn",
      "autosave.tvn.tmp.a1B2c3",  // as older builds named theirs: a person may name files so too
      "autosave.tvn.tmp.my1234",
      "autosave.tvn.tmp.backup",
      "autosave.tvn.~talviren-save-a1B2c~",
      "autosave.tvn.~talviren-save-a1B2c3d~",
      "autosave.tvn.~talviren-save-a1-2c3~",
      "autosave.tvn.~talviren-save-a1B2c3",
      "autosave.tvn.~talviren-save-a1B2c3~~",
      "my.autosave.tvn.~talviren-save-abcdef~",
      "settings.cfg.~talviren-save-Zz9Yy8~",  // another file's: its own call removes it
      "mysong.tmp.backup",
  };
  for (const char* name : ours) Put(name, "half");
  for (const char* name : theirs) Put(name, "kept");
  fs::create_symlink(Path("autosave.tvn"), Path("autosave.tvn.~talviren-save-abcdef~"));
  fs::create_directory(Path("autosave.tvn.~talviren-save-f0lder~"));
  RemoveStaleTemporaries(Path("autosave.tvn"));
  for (const char* name : ours) EXPECT_FALSE(EntryExists(Path(name))) << name;
  for (const char* name : theirs) EXPECT_EQ(Get(name), "kept") << name;
  EXPECT_TRUE(fs::is_symlink(Path("autosave.tvn.~talviren-save-abcdef~")));
  EXPECT_TRUE(fs::is_directory(Path("autosave.tvn.~talviren-save-f0lder~")));
}

// A save replaces the file's contents, not its permissions: a file the
// musician shares (0644) or keeps private (0600) stays so, and a new file
// gets what the umask gives any new file.
TEST_F(FileUtilTest, WriteFileAtomicKeepsTheFileMode) {
  const mode_t old_mask = ::umask(022);
  for (const mode_t mode : {0644, 0600, 0640, 0444}) {
    Put("kept", "old");
    fs::permissions(Path("kept"), static_cast<fs::perms>(mode));
    ASSERT_TRUE(WriteFileAtomic(Path("kept"), "new"));
    EXPECT_EQ(Get("kept"), "new");
    EXPECT_EQ(fs::status(Path("kept")).permissions(), static_cast<fs::perms>(mode)) << std::oct << mode;
    fs::permissions(Path("kept"), fs::perms::owner_all);
    fs::remove(Path("kept"));
  }
  for (const mode_t mask : {022, 027, 077}) {
    ::umask(mask);
    const std::string name = "new" + std::to_string(mask);
    ASSERT_TRUE(WriteFileAtomic(Path(name), "x"));
    EXPECT_EQ(fs::status(Path(name)).permissions(), static_cast<fs::perms>(0666 & ~mask))
        << std::oct << mask;
  }
  ::umask(old_mask);
}

TEST_F(FileUtilTest, MoveAsideNumbersItsNames) {
  Put("a", "1");
  EXPECT_EQ(MoveAside(Path("a")), Path("a.unreadable"));
  Put("a", "2");
  EXPECT_EQ(MoveAside(Path("a")), Path("a.unreadable.2"));
  EXPECT_EQ(Get("a.unreadable"), "1");
  EXPECT_EQ(Get("a.unreadable.2"), "2");
  EXPECT_FALSE(FileExists(Path("a")));
  EXPECT_EQ(MoveAside(Path("missing")), "");
}

}  // namespace
}  // namespace talv
