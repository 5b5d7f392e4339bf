// video-scene-sim starts light: OpenCV is in the video module alone, loaded
// from beside the program only for a video, and its absence is reported.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_provider.h"
#include "vesk_test/child_process.h"
#include "vesk_test/temp_dir.h"

namespace {

constexpr int kChannel = 12;

// The shared objects a process has mapped, by path.
std::set<std::string> mapped_libraries(pid_t pid) {
  std::set<std::string> libraries;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const auto slash = line.find('/');
    if (slash == std::string::npos) continue;
    const std::string path = line.substr(slash);
    if (path.find(".so") != std::string::npos) libraries.insert(path);
  }
  return libraries;
}

TEST(SimVideoModule, AGeneratedServiceMapsNoOpenCV) {
  vesk_test::TempDir dir;
  vss_test::use_runtime_dir(dir.path());
  const std::vector<std::string> command =
      vesk_test::program_command(VIDEO_SCENE_SIM_PATH, {"--channel", std::to_string(kChannel)});
  // Behind an emulator the maps are the emulator's, its own libraries among
  // them: only what must not be there is looked for.
  const bool emulated = command.front() != VIDEO_SCENE_SIM_PATH;
  vesk_test::ChildProcess sim(command, {{"VIDEO_SCENE_RUNTIME_DIR", dir.path()}});
  ASSERT_TRUE(sim.wait_for_line(vesk_test::Stream::out, vesk_test::contains("serving channel")))
      << sim.text(vesk_test::Stream::err);
  const std::set<std::string> libraries = mapped_libraries(sim.pid());
  ASSERT_FALSE(libraries.empty());  // the C library at least: the maps were read
  std::string all;
  for (const std::string& l : libraries) all += l + "\n";
  if (!emulated) {
    EXPECT_LE(libraries.size(), 20u) << all;
  }
  EXPECT_EQ(all.find("opencv"), std::string::npos) << all;
  EXPECT_EQ(all.find("video-scene-sim-video"), std::string::npos) << all;
  sim.signal(SIGTERM);
  EXPECT_EQ(sim.wait_exit(), 0);
}

struct Module {
  const char* name;
  const char* content;  // what is put beside the program; nullptr: nothing
  bool other_library;   // a real shared object without the module's entry
  const char* reason;
  bool install_advice;  // the missing module is what installing brings
};

class SimWithoutVideoModule : public ::testing::TestWithParam<Module> {};

// A copy of the program in a directory of its own, with what the case puts
// beside it as its module: --video and --probe exit 2, saying why (and what
// to install where that is the cure), before anything is served.
TEST_P(SimWithoutVideoModule, ExitsTwoSayingWhy) {
  namespace fs = std::filesystem;
  vesk_test::TempDir dir;
  vss_test::use_runtime_dir(dir.path());
  const std::string program = dir.file("video-scene-sim");
  fs::copy_file(VIDEO_SCENE_SIM_PATH, program);
  const std::string module = dir.file("video-scene-sim-video.so");
  const std::string content = GetParam().content != nullptr ? GetParam().content : "";
  if (content == "<directory>") {
    fs::create_directory(module);
  } else if (content.rfind("<cut>", 0) == 0) {
    // The real module cut short, as a copy a full disk ended would be.
    if (std::string(REAL_VIDEO_MODULE_PATH).empty()) GTEST_SKIP() << "built without video support";
    std::ifstream from(REAL_VIDEO_MODULE_PATH, std::ios::binary);
    std::string bytes(std::stoul(content.substr(5)), '\0');
    from.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::ofstream(module, std::ios::binary) << bytes;
  } else if (GetParam().content != nullptr) {
    std::ofstream(module) << content;
  }
  if (GetParam().other_library) fs::copy_file(OTHER_LIBRARY_PATH, module);
  for (const bool probe : {false, true}) {
    std::vector<std::string> args{"--channel", std::to_string(kChannel), "--video", dir.file("walk.avi")};
    if (probe) args.push_back("--probe");
    const auto run = vesk_test::run_to_end(vesk_test::program_command(program, args), "",
                                           {{"VIDEO_SCENE_RUNTIME_DIR", dir.path()}});
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(vesk_test::lines_of(run.err).size(), 1u) << run.err;
    EXPECT_NE(run.err.find(GetParam().reason), std::string::npos) << run.err;
    const bool advised = run.err.find("video-scene-sim: no video support (") != std::string::npos;
    EXPECT_EQ(advised, GetParam().install_advice) << run.err;
    if (!GetParam().install_advice) {
      EXPECT_NE(run.err.find("video-scene-sim: the video module " + module + " cannot be loaded: "),
                std::string::npos)
          << run.err;
    }
    for (const char* package : {"libopencv-core-dev", "libopencv-imgproc-dev", "libopencv-video-dev",
                                "libopencv-videoio-dev", "libopencv-imgcodecs-dev"}) {
      EXPECT_EQ(run.err.find(package) != std::string::npos, GetParam().install_advice) << run.err;
    }
  }
  struct stat st {};
  EXPECT_NE(::lstat(dir.file("channel-" + std::to_string(kChannel) + ".sock").c_str(), &st), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Modules, SimWithoutVideoModule,
    ::testing::Values(
        Module{"missing", nullptr, false, "video-scene-sim-video.so: No such file", true},
        Module{"another_library", nullptr, true, "has no vss_video_module_v1", true},
        Module{"not_a_library", "no module in here\n", false, "file too short", false},
        Module{"empty", "", false, "the file is empty", false},
        Module{"directory", "<directory>", false, "it is a directory", false},
        Module{"cut_in_a_segment", "<cut>10000", false, "damaged or cut short: its loadable segment",
               false},
        Module{"cut_at_the_first_page", "<cut>4096", false, "damaged or cut short: ", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
