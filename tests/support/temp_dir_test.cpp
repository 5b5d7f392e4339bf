/*
 * Checks TempDir, temp_base and read_file against the real file system. TMPDIR belongs to the
 * whole process, so the fixture keeps its value around each test, and a test's own directories are
 * gone before TearDown runs.
 */
#include "vesk_test/temp_dir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

namespace vesk_test {
namespace {

// Sets TMPDIR for one test and puts the old value back.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied, because a later setenv may invalidate the pointer from getenv.
    if (const char* old = std::getenv("TMPDIR")) saved_ = old;
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("TMPDIR", saved_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  std::optional<std::string> saved_;
};

TEST_F(TempDirTest, IsPrivateAndGoesWithEverythingInIt) {
  std::string path;
  {
    TempDir dir;
    path = dir.path();
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(dir.file("a"), path + "/a");
    std::ofstream(dir.file("a")) << "x";
    // Taken-away permissions inside do not keep it from going.
    ASSERT_EQ(::mkdir(dir.file("locked").c_str(), 0700), 0);
    std::ofstream(dir.file("locked") + "/b") << "y";
    ASSERT_EQ(::chmod(dir.file("locked").c_str(), 0), 0);
    // Mode 0 keeps `locked` from being listed and 0500 keeps entries here from being removed, so
    // the destructor has to restore both.
    ASSERT_EQ(::chmod(path.c_str(), 0500), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(TempDirTest, IsMadeUnderTmpdirWhenItIsSet) {
  // Declared before `dir`, so destroyed after it, when it is empty again.
  TempDir base;
  ::setenv("TMPDIR", base.path().c_str(), 1);
  EXPECT_EQ(temp_base(), base.path());
  TempDir dir;
  EXPECT_EQ(std::filesystem::path(dir.path()).parent_path(), base.path());
}

TEST_F(TempDirTest, IsMadeUnderTmpWhenTmpdirIsUnsetOrEmpty) {
  ::unsetenv("TMPDIR");
  EXPECT_EQ(temp_base(), "/tmp");
  ::setenv("TMPDIR", "", 1);
  EXPECT_EQ(temp_base(), "/tmp");
  TempDir dir;
  EXPECT_EQ(std::filesystem::path(dir.path()).parent_path(), "/tmp");
}

TEST_F(TempDirTest, EachIsNew) {
  TempDir one;
  TempDir two;
  EXPECT_NE(one.path(), two.path());
}

TEST(ReadFileTest, GivesEveryByteAndNothingForAFileThatCannotBeRead) {
  TempDir dir;
  // 4 + 2 + 1 + 1 + 3 = 11 bytes; without the length the string would stop at the NUL. The split
  // literal keeps the e of "end" out of the hex escape.
  const std::string bytes("line\r\n\0\xff" "end", 11);
  std::ofstream(dir.file("bytes"), std::ios::binary) << bytes;
  EXPECT_EQ(read_file(dir.file("bytes")), bytes);
  EXPECT_EQ(read_file(dir.file("missing")), "");
  EXPECT_EQ(read_file(dir.path()), "");
}

}  // namespace
}  // namespace vesk_test
