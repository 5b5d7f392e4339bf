// The video source of a build without OpenCV.
#include "video_source.h"

#include <string>

#include <gtest/gtest.h>

namespace video_scene_sim {
namespace {

// Looks for each package separately, so a failure prints the whole message once for every name it
// lacks.
void expect_packages_named(const VideoError& e) {
  const std::string what = e.what();
  EXPECT_NE(what.find("built without video support"), std::string::npos) << what;
  for (const char* package : {"libopencv-core-dev", "libopencv-imgproc-dev", "libopencv-video-dev",
                              "libopencv-videoio-dev", "libopencv-imgcodecs-dev"}) {
    EXPECT_NE(what.find(package), std::string::npos) << what;
  }
}

TEST(VideoUnavailable, OpeningOrProbingNamesThePackagesToInstall) {
  try {
    VideoSettings settings;
    settings.path = "walk.avi";
    VideoSource source(settings);
    // Reached only if the constructor returned without throwing.
    ADD_FAILURE() << "no error";
  } catch (const VideoError& e) {
    expect_packages_named(e);
  }
  // A try block of its own: ADD_FAILURE does not end the test, so probing is checked even when
  // opening raised no error.
  try {
    probe_video("walk.avi");
    ADD_FAILURE() << "no error";
  } catch (const VideoError& e) {
    expect_packages_named(e);
  }
}

}  // namespace
}  // namespace video_scene_sim
