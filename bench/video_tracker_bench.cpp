// video-scene-sim's video source on the pedestrian sample video, against two
// floors measured in the same run on the same CPU: the decoding alone
// (OpenCV's FFmpeg reader, as the source opens files), and the decoding plus
// the background model with the source's own parameters and learning rates.
// An absolute speed says little on a shared machine; the ratios (tracker
// frames a second over each floor's) are the figures. OpenCV runs on one
// thread; run the program pinned to one CPU (bench/video-tracker does).
//
//   vesk_video_bench [--vesk-video=FILE] [--vesk-frames=N] [benchmark flags]
//
// Exits 77 (a skip for CTest) when the video is not there.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/video/background_segm.hpp>
#include <opencv2/videoio.hpp>

#include "motion_detector.h"
#include "video_source.h"

namespace {

constexpr int kSkip = 77;
std::string video_path = "/usr/share/doc/opencv-doc/examples/data/vtest.avi";
long frame_limit = 0;  // 0: the whole video

bool more_frames(long n) { return frame_limit == 0 || n < frame_limit; }

void report_frames(benchmark::State& state, double frames) {
  state.counters["frames_per_s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}

// Floor: every frame decoded, nothing else.
void BM_decode(benchmark::State& state) {
  double frames = 0;
  for (auto _ : state) {
    cv::VideoCapture capture(video_path, cv::CAP_FFMPEG);
    cv::Mat image;
    long n = 0;
    while (more_frames(n) && capture.read(image)) ++n;
    frames += static_cast<double>(n);
  }
  report_frames(state, frames);
}

// Floor: every frame decoded and learnt into the background model the
// detector uses, with its settings and its learning rates.
void BM_decode_and_model(benchmark::State& state) {
  const video_scene_sim::DetectorSettings settings;
  double frames = 0;
  for (auto _ : state) {
    cv::VideoCapture capture(video_path, cv::CAP_FFMPEG);
    auto model = cv::createBackgroundSubtractorMOG2(settings.history,
                                                    settings.variance_threshold, true);
    cv::Mat image, foreground;
    long n = 0;
    while (more_frames(n) && capture.read(image)) {
      const double rate = n < settings.warmup_frames ? -1.0 : 1.0 / settings.history;
      model->apply(image, foreground, rate);
      ++n;
    }
    frames += static_cast<double>(n);
  }
  report_frames(state, frames);
}

// The video source: decoding, detection, tracking and the scenes.
void BM_tracker(benchmark::State& state) {
  double frames = 0, video_seconds = 0, objects = 0;
  for (auto _ : state) {
    video_scene_sim::VideoSettings settings;
    settings.path = video_path;
    video_scene_sim::VideoSource source(settings);
    long n = 0;
    double last = 0;
    while (more_frames(n)) {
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
  report_frames(state, frames);
  state.counters["x_real_time"] = benchmark::Counter(video_seconds, benchmark::Counter::kIsRate);
  state.counters["objects_per_frame"] = frames > 0 ? objects / frames : 0;
}

// Keeps each case's frames a second: the median of its repetitions when
// there are several, else its runs; and prints what the console reporter
// would.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const auto it = run.counters.find("frames_per_s");
      if (it == run.counters.end()) continue;
      const std::string& name = run.run_name.function_name;
      if (run.run_type == Run::RT_Iteration) {
        runs_[name].push_back(it->second);
      } else if (run.aggregate_name == "median") {
        medians_[name] = it->second;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  double rate(const std::string& name) const {
    const auto median = medians_.find(name);
    if (median != medians_.end()) return median->second;
    const auto found = runs_.find(name);
    if (found == runs_.end() || found->second.empty()) return 0;
    std::vector<double> values = found->second;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  }

 private:
  std::map<std::string, std::vector<double>> runs_;
  std::map<std::string, double> medians_;
};

void print_ratios(const RatioReporter& reporter) {
  const auto rate = [&](const char* name) { return reporter.rate(name); };
  const double decode = rate("BM_decode");
  const double model = rate("BM_decode_and_model");
  const double tracker = rate("BM_tracker");
  if (decode <= 0 || model <= 0 || tracker <= 0) return;
  std::printf("\nframes a second (medians): decoding %.1f, decoding + background model %.1f, "
              "tracker %.1f\n",
              decode, model, tracker);
  std::printf("tracker / decoding alone: %.3f\n", tracker / decode);
  std::printf("tracker / (decoding + background model): %.3f (goal at least 0.85)\n",
              tracker / model);
}

}  // namespace

BENCHMARK(BM_decode)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_decode_and_model)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_tracker)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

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
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_ratios(reporter);
  benchmark::Shutdown();
  return 0;
}
