// One rule for whether two paths name one file: device and inode when both
// exist, the canonical folder and the name when neither does.
#include "program_support/same_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "vesk_test/temp_dir.h"

namespace program_support {
namespace {

// Checks same_file against a table of path pairs, each with the answer expected of it. The fixture
// lays out the same small folder of files and links afresh for each pair, and one test body asks
// about the pair in both orders. A separate test covers a relative path, since that depends on the
// process's working folder.
struct Pair {
  const char* label;
  const char* first;  // in the test's folder
  const char* second;
  bool same;
};

class SameFileTest : public ::testing::TestWithParam<Pair> {
 protected:
  // Nothing here creates new.png, newer.png or the folder none: the New rows need them absent.
  void SetUp() override {
    std::ofstream(dir_.file("frame.png")) << "a";
    // The same byte as in frame.png, so a comparison by content would fail the
    // SameContentElsewhere row.
    std::ofstream(dir_.file("other.png")) << "a";
    ASSERT_EQ(::link(dir_.file("frame.png").c_str(), dir_.file("hard.png").c_str()), 0);
    ASSERT_EQ(::symlink(dir_.file("frame.png").c_str(), dir_.file("soft.png").c_str()), 0);
    ASSERT_EQ(::mkdir(dir_.file("sub").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(dir_.file("sub").c_str(), dir_.file("sub-link").c_str()), 0);
  }
  vesk_test::TempDir dir_;
};

TEST_P(SameFileTest, FollowsTheOneRule) {
  const Pair& pair = GetParam();
  const std::string first = dir_.path() + "/" + pair.first;
  const std::string second = dir_.path() + "/" + pair.second;
  EXPECT_EQ(same_file(first, second), pair.same) << first << " and " << second;
  EXPECT_EQ(same_file(second, first), pair.same) << "either way round";
}

// In NewThroughALinkedFolder neither file exists, but sub-link resolves to sub, so folder and name
// agree. In NewInAFolderMissing even identical paths count as different, as there is no folder to
// resolve.
INSTANTIATE_TEST_SUITE_P(
    Paths, SameFileTest,
    ::testing::Values(Pair{"Itself", "frame.png", "frame.png", true},
                      Pair{"HardLink", "hard.png", "frame.png", true},
                      Pair{"SymbolicLink", "soft.png", "frame.png", true},
                      Pair{"SameContentElsewhere", "other.png", "frame.png", false},
                      Pair{"NewThroughDot", "new.png", "./new.png", true},
                      Pair{"NewThroughALinkedFolder", "sub/new.png", "sub-link/new.png", true},
                      Pair{"NewThroughDotDot", "sub/../new.png", "new.png", true},
                      Pair{"NewOtherName", "new.png", "newer.png", false},
                      Pair{"NewBesideExisting", "new.png", "frame.png", false},
                      Pair{"NewInAFolderMissing", "none/new.png", "none/new.png", false}),
    [](const ::testing::TestParamInfo<Pair>& info) { return std::string(info.param.label); });

TEST(SameFile, ARelativePathIsTakenFromTheWorkingFolder) {
  vesk_test::TempDir dir;
  char here[4096];
  ASSERT_NE(::getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  const bool same = same_file("new.png", dir.path() + "/new.png");
  // The working folder belongs to the whole process, so it is restored before the result is
  // checked.
  ASSERT_EQ(::chdir(here), 0);
  EXPECT_TRUE(same);
}

}  // namespace
}  // namespace program_support
