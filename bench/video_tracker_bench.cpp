// Decoding plus analysis of video-scene-sim's video source on the pedestrian
// sample video, with OpenCV held to one thread; run it pinned to one CPU
// (bench/video-tracker does). The figure that matters is "x_real_time": the
// video's own duration over the time taken, at least 5.
//
//   vesk_video_bench [--vesk-video=FILE] [--vesk-frames=N] [benchmark flags]
//
// Exits 77 (a skip for CTest) when the video is not there.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core/utility.hpp>

#include "video_source.h"

namespace {

constexpr int kSkip = 77;
std::string video_path = "/usr/share/doc/opencv-doc/examples/data/vtest.avi";
long frame_limit = 0;  // 0: the whole video

void BM_decode_and_analyse(benchmark::State& state) {
  double frames = 0, video_seconds = 0, objects = 0;
  for (auto _ : state) {
    video_scene_sim::VideoSettings settings;
    settings.path = video_path;
    video_scene_sim::VideoSource source(settings);
    long n = 0;
    double last = 0;
    while (frame_limit == 0 || n < frame_limit) {
      const auto scene = source.next();
      if (!scene) break;
      objects += static_cast<double>(scene->scene.objects.size());
      last = scene->video_seconds;
      ++n;
    }
    frames += static_cast<double>(n);
    // The last frame lasts one interval too.
    video_seconds += last + 1 / source.info().fps;
  }
  state.counters["frames_per_s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
  state.counters["x_real_time"] = benchmark::Counter(video_seconds, benchmark::Counter::kIsRate);
  state.counters["objects_per_frame"] = frames > 0 ? objects / frames : 0;
}
BENCHMARK(BM_decode_and_analyse)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--vesk-video=", 0) == 0) {
      video_path = arg.substr(std::strlen("--vesk-video="));
    } else if (arg.rfind("--vesk-frames=", 0) == 0) {
      frame_limit = std::stol(arg.substr(std::strlen("--vesk-frames=")));
    } else {
      rest.push_back(argv[i]);
    }
  }
  int rest_count = static_cast<int>(rest.size());
  benchmark::Initialize(&rest_count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(rest_count, rest.data())) return 1;

  struct stat st {};
  if (::stat(video_path.c_str(), &st) != 0) {
    std::fprintf(stderr, "vesk_video_bench: %s not found (Debian package opencv-doc); skipped\n",
                 video_path.c_str());
    return kSkip;
  }
  cv::setNumThreads(1);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
