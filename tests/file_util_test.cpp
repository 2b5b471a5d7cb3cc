#include "io/file_util.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace talv {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test. Failures are provoked with paths whose parent is a
// regular file, never with permissions (the tests may run as root).
class FileUtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("talv_file_util_" + std::to_string(::getpid()) + "_" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Put(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
  }
  std::string Get(const std::string& name) const {
    std::string text;
    EXPECT_TRUE(ReadWholeFile(Path(name), text)) << name;
    return text;
  }

  fs::path dir_;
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
  EXPECT_FALSE(ReadWholeFile(Path("missing"), out));
  EXPECT_FALSE(ReadWholeFile(Path("file/below"), out));
  EXPECT_FALSE(ReadWholeFile(dir_.string(), out));  // a folder opens but cannot be read
  EXPECT_EQ(out, "keep");
}

TEST_F(FileUtilTest, ReadWholeFileRefusesFilesAboveTheLimit) {
  Put("limit", "");
  fs::resize_file(Path("limit"), kMaxReadFileBytes);
  Put("above", "");
  fs::resize_file(Path("above"), kMaxReadFileBytes + 1);
  std::string out = "keep";
  EXPECT_FALSE(ReadWholeFile(Path("above"), out));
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
  EXPECT_FALSE(WriteFileAtomic(Path("file/target"), "new"));
  EXPECT_FALSE(WriteFileAtomic(Path("missing/target"), "new"));
  EXPECT_FALSE(FileExists(Path("missing")));
  EXPECT_EQ(Get("file"), "x");

  // The temporary file cannot be created.
  Put("busy", "old");
  fs::create_directory(Path("busy.tmp"));
  EXPECT_FALSE(WriteFileAtomic(Path("busy"), "new"));
  EXPECT_EQ(Get("busy"), "old");

  // The rename cannot replace the target: it is a folder that holds a file.
  fs::create_directory(Path("folder"));
  Put("folder/inside", "kept");
  EXPECT_FALSE(WriteFileAtomic(Path("folder"), "new"));
  EXPECT_EQ(Get("folder/inside"), "kept");
  EXPECT_FALSE(FileExists(Path("folder.tmp")));
}

TEST_F(FileUtilTest, WriteFileAtomicReportsAFullDevice) {
  if (!FileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  Put("target", "old");
  fs::create_symlink("/dev/full", Path("target.tmp"));
  EXPECT_FALSE(WriteFileAtomic(Path("target"), std::string(100000, 'n')));
  EXPECT_EQ(Get("target"), "old");
  EXPECT_TRUE(fs::exists("/dev/full"));
}

}  // namespace
}  // namespace talv
