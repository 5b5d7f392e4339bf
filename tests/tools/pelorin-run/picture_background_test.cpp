/*
 * Checks that read_background yields either the picture's bytes or one complete message, on files
 * made in a temporary directory of the fixture. The accepting test reads the same bytes directly
 * and through a symlink. The refusals share one parameterized body: the label picks the file that
 * path_for prepares, and the reason is spliced into the expected message.
 */
#include "picture_background.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "vesk_test/temp_dir.h"

namespace pelorin_run {
namespace {

using ::testing::HasSubstr;

// The signature and the closing IEND chunk: the least a whole PNG holds.
const std::string kWholePng("\x89PNG\r\n\x1a\n\0\0\0\0IEND\xae\x42\x60\x82", 20);

class PictureBackgroundTest : public ::testing::Test {
 protected:
  std::string file_with(const std::string& name, const std::string& bytes) {
    // The temporary stream dies at the end of this statement, which flushes and closes the file
    // before its path is handed out.
    std::ofstream(dir_.file(name), std::ios::binary) << bytes;
    return dir_.file(name);
  }
  vesk_test::TempDir dir_;
};

TEST_F(PictureBackgroundTest, AWholePngIsTakenAlsoThroughASymlink) {
  const std::string png = file_with("frame.png", kWholePng);
  ASSERT_EQ(::symlink(png.c_str(), dir_.file("link.png").c_str()), 0);
  for (const std::string& path : {png, dir_.file("link.png")}) {
    const Background background = read_background(path);
    EXPECT_EQ(background.error, "") << path;
    EXPECT_EQ(background.png, kWholePng) << path;
  }
}

struct Refusal {
  // Picks the file in path_for and also becomes the test's name suffix, so labels must be unique
  // and hold only letters, digits and underscores.
  const char* label;
  const char* reason;
};

class PictureBackgroundRefusalTest : public PictureBackgroundTest,
                                     public ::testing::WithParamInterface<Refusal> {
 protected:
  // The file each case reads; a limit of 64 bytes for the large one.
  std::string path_for(const std::string& label) {
    if (label == "Missing") return dir_.file("missing.png");
    if (label == "Directory") return dir_.path();
    if (label == "FifoWithoutWriter") {
      // Opened without blocking and refused at once: a stop signal is never
      // kept waiting on it.
      EXPECT_EQ(::mkfifo(dir_.file("fifo").c_str(), 0600), 0);
      return dir_.file("fifo");
    }
    // 20 + 64 = 84 bytes, over the limit of 64. The file does not end with IEND either, so the
    // size has to be reported first.
    if (label == "TooLarge") return file_with("large.png", kWholePng + std::string(64, 'x'));
    if (label == "NoPng") return file_with("text.png", "not an image");
    // CutShort lands here: 14 of the 20 bytes are the 8-byte signature, the 4-byte chunk length
    // and "IE", so the file begins as a PNG but never ends as one.
    return file_with("short.png", kWholePng.substr(0, 14));
  }
};

TEST_P(PictureBackgroundRefusalTest, NamesTheOptionTheFileAndTheReason) {
  const std::string path = path_for(GetParam().label);
  const Background background = read_background(path, 64);
  EXPECT_FALSE(background.png);
  EXPECT_EQ(background.error, "--svg-background: cannot read the picture's background " + path +
                                  ": " + GetParam().reason + "; the picture is written without it");
}

INSTANTIATE_TEST_SUITE_P(
    Files, PictureBackgroundRefusalTest,
    ::testing::Values(Refusal{"Missing", "No such file or directory"},
                      Refusal{"Directory", "it is not a regular file"},
                      Refusal{"FifoWithoutWriter", "it is not a regular file"},
                      Refusal{"TooLarge", "it is larger than 64 bytes"},
                      Refusal{"NoPng", "it is not a PNG image"},
                      Refusal{"CutShort",
                              "it is a PNG image cut short (it does not end with its IEND chunk)"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace pelorin_run
