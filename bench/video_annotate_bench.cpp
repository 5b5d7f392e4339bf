// video-annotate's cost on the pedestrian sample video: the annotated video
// (decoding, drawing, encoding) as a ratio to the decoding and encoding
// alone, measured in the same run on the same CPU, in the process's CPU
// time. A pass runs each once through the first frames, in turns that
// alternate which goes first; the figure is the median of the passes'
// ratios. The boxes are seven a frame, moving, each with its speed label,
// and an exposure limit: about what the demo draws. OpenCV runs on one
// thread; run the program pinned to one CPU (bench/video-annotate does).
//
//   vesk_annotate_bench [--video FILE] [--frames N] [--passes P]
//
// Exits 77 (a skip for CTest) when the video is not there.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <opencv2/core/utility.hpp>

#include "annotate.h"
#include "run_plan.h"

namespace {

constexpr int kSkip = 77;
constexpr int kBoxes = 7;

double cpu_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Scenes without timestamps (nothing to match them to), each with its boxes.
video_annotate::RunPlan plan_of(long frames) {
  video_annotate::RunPlan plan;
  plan.block = "vesk";
  for (long k = 0; k < frames; ++k) {
    video_annotate::ScenePlan scene;
    video_annotate::Published published;
    for (int i = 0; i < kBoxes; ++i) {
      const float x = -0.9f + 0.25f * static_cast<float>(i) + 0.002f * static_cast<float>(k % 100);
      published.boxes.push_back({x, -0.3f + 0.05f * static_cast<float>(i % 3), 0.1f, 0.35f});
      published.speeds.push_back(40.0f + 3.5f * static_cast<float>(i));
    }
    scene.published = std::move(published);
    scene.exposure_us = 27397;
    plan.scenes.push_back(std::move(scene));
  }
  return plan;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::string video = "/usr/share/doc/opencv-doc/examples/data/vtest.avi";
  long frames = 300;
  int passes = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--video") {
      video = argv[i + 1];
    } else if (option == "--frames") {
      frames = std::strtol(argv[i + 1], nullptr, 10);
    } else if (option == "--passes") {
      passes = static_cast<int>(std::strtol(argv[i + 1], nullptr, 10));
    } else {
      std::fprintf(stderr, "vesk_annotate_bench: unknown option %s\n", option.c_str());
      return 2;
    }
  }
  struct stat st {};
  if (::stat(video.c_str(), &st) != 0) {
    std::fprintf(stderr, "vesk_annotate_bench: no %s (Debian package opencv-doc)\n", video.c_str());
    return kSkip;
  }
  if (frames < 1 || passes < 1) {
    std::fprintf(stderr, "vesk_annotate_bench: --frames and --passes need 1 at least\n");
    return 2;
  }
  cv::setNumThreads(1);
  char dir[] = "/tmp/vesk-annotate-bench.XXXXXX";
  if (::mkdtemp(dir) == nullptr) {
    std::perror("vesk_annotate_bench: mkdtemp");
    return 1;
  }
  video_annotate::Options options;
  options.video = video;
  options.output = std::string(dir) + "/annotated.avi";
  options.max_pixels = 3840ull * 2160ull;
  const video_annotate::RunPlan plan = plan_of(frames);

  std::vector<double> ratios;
  double annotated_seconds = 0;
  double plain_seconds = 0;
  int status = 0;
  try {
    for (int pass = 0; pass < passes; ++pass) {
      double seconds[2] = {0, 0};  // plain, annotated
      for (int turn = 0; turn < 2; ++turn) {
        const bool annotate = (turn + pass) % 2 == 1;
        const double start = cpu_seconds();
        video_annotate::annotate_video(options, plan, annotate);
        seconds[annotate ? 1 : 0] = cpu_seconds() - start;
      }
      ratios.push_back(seconds[1] / seconds[0]);
      plain_seconds += seconds[0];
      annotated_seconds += seconds[1];
    }
    const double done = static_cast<double>(frames) * passes;
    std::printf("annotated video / decoding and encoding alone: %.3f (median of %d passes of %ld "
                "frames; %.1f and %.1f frames a second)\n",
                median(ratios), passes, frames, done / annotated_seconds, done / plain_seconds);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vesk_annotate_bench: %s\n", e.what());
    status = 1;
  }
  ::unlink(options.output.c_str());
  ::rmdir(dir);
  return status;
}
