// video-scene-sim's video source on the pedestrian sample video, against two
// floors measured in the same run on the same CPU: the decoding alone
// (OpenCV's FFmpeg reader, as the source opens files), and the decoding plus
// the background model with the source's own parameters and learning rates.
// An absolute speed says little on a shared machine; the ratios (tracker
// frames a second over each floor's) are the figures. The three go through
// the video side by side, a few frames each in turn, timed in CPU time; a
// repetition is one such pass, and the figures printed at the end are the
// medians of the passes' own. OpenCV runs on one thread; run the program
// pinned to one CPU (bench/video-tracker does).
//
//   vesk_video_bench [--vesk-video=FILE] [--vesk-frames=N] [benchmark flags]
//
// Exits 77 (a skip for CTest) when the video is not there.
#include <sys/stat.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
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

// One of the three cases, a frame at a time.
class Case {
 public:
  virtual ~Case() = default;
  // False once the video (or the frame limit) is through.
  virtual bool step() = 0;
};

// Floor: every frame decoded, nothing else.
class Decode : public Case {
 public:
  Decode() : capture_(video_path, cv::CAP_FFMPEG) {}
  bool step() override {
    if (!more_frames(n_) || !capture_.read(image_)) return false;
    ++n_;
    return true;
  }

 private:
  cv::VideoCapture capture_;
  cv::Mat image_;
  long n_ = 0;
};

// Floor: every frame decoded and learnt into the background model the
// detector uses, with its settings and its learning rates.
class DecodeAndModel : public Case {
 public:
  DecodeAndModel()
      : capture_(video_path, cv::CAP_FFMPEG),
        model_(cv::createBackgroundSubtractorMOG2(settings_.history, settings_.variance_threshold,
                                                  true)) {}
  bool step() override {
    if (!more_frames(n_) || !capture_.read(image_)) return false;
    const double rate = n_ < settings_.warmup_frames ? -1.0 : 1.0 / settings_.history;
    model_->apply(image_, foreground_, rate);
    ++n_;
    return true;
  }

 private:
  const video_scene_sim::DetectorSettings settings_;
  cv::VideoCapture capture_;
  cv::Ptr<cv::BackgroundSubtractorMOG2> model_;
  cv::Mat image_, foreground_;
  long n_ = 0;
};

// The video source: decoding, detection, tracking and the scenes.
class Tracker : public Case {
 public:
  Tracker() : source_(settings()) {}
  bool step() override {
    if (!more_frames(n_)) return false;
    const auto scene = source_.next();
    if (!scene) return false;
    objects_ += static_cast<double>(scene->scene.objects.size());
    last_seconds_ = scene->video_seconds;
    ++n_;
    return true;
  }
  // The last frame lasts one interval too.
  double video_seconds() const { return last_seconds_ + 1 / source_.info().fps; }
  double objects() const { return objects_; }

 private:
  static video_scene_sim::VideoSettings settings() {
    video_scene_sim::VideoSettings settings;
    settings.path = video_path;
    return settings;
  }

  video_scene_sim::VideoSource source_;
  long n_ = 0;
  double objects_ = 0, last_seconds_ = 0;
};

// The process's CPU time: all the work is the cases' (OpenCV on one thread,
// the process pinned to one CPU), and what other processes take of that CPU
// while a case runs is then not counted as the case's.
double cpu_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Frames each case takes in its turn: a second of the sample video, about
// 80 ms of work for the tracker.
constexpr int kTurnFrames = 10;

// The three cases through the video together, a turn of kTurnFrames each
// in a rotating order, each case's time the sum of its turns (its setting
// up included): a slow spell of the machine falls on all three alike
// rather than on one case's whole pass, and the ratios compare the same
// stretch of time. The ratios are this pass's own.
void BM_interleaved(benchmark::State& state) {
  double frames[3] = {}, seconds[3] = {};
  double video_seconds = 0, objects = 0;
  for (auto _ : state) {
    std::unique_ptr<Case> cases[3];
    const auto make = [](int which) -> std::unique_ptr<Case> {
      if (which == 0) return std::make_unique<Decode>();
      if (which == 1) return std::make_unique<DecodeAndModel>();
      return std::make_unique<Tracker>();
    };
    bool running[3] = {true, true, true};
    for (int turn = 0; running[0] || running[1] || running[2]; ++turn) {
      for (int k = 0; k < 3; ++k) {
        const int which = (turn + k) % 3;
        if (!running[which]) continue;
        const double start = cpu_seconds();
        if (!cases[which]) cases[which] = make(which);
        int n = 0;
        while (n < kTurnFrames && (running[which] = cases[which]->step())) ++n;
        seconds[which] += cpu_seconds() - start;
        frames[which] += n;
      }
    }
    const auto& tracker = static_cast<const Tracker&>(*cases[2]);
    video_seconds += tracker.video_seconds();
    objects += tracker.objects();
  }
  const auto rate = [&](int which) {
    return seconds[which] > 0 ? frames[which] / seconds[which] : 0.0;
  };
  state.counters["decode_fps"] = rate(0);
  state.counters["model_fps"] = rate(1);
  state.counters["tracker_fps"] = rate(2);
  state.counters["tracker_per_decode"] = rate(0) > 0 ? rate(2) / rate(0) : 0;
  state.counters["tracker_per_model"] = rate(1) > 0 ? rate(2) / rate(1) : 0;
  state.counters["x_real_time"] = seconds[2] > 0 ? video_seconds / seconds[2] : 0;
  state.counters["objects_per_frame"] = frames[2] > 0 ? objects / frames[2] : 0;
}

// Keeps the counters of the passes, or their medians over the repetitions
// when there are several, and prints what the console reporter would.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      for (const auto& [name, counter] : run.counters) {
        if (run.run_type == Run::RT_Iteration) {
          passes_[name].push_back(counter.value);
        } else if (run.aggregate_name == "median") {
          medians_[name] = counter.value;
        }
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  double median(const std::string& name) const {
    const auto median = medians_.find(name);
    if (median != medians_.end()) return median->second;
    const auto found = passes_.find(name);
    if (found == passes_.end() || found->second.empty()) return 0;
    std::vector<double> values = found->second;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  }

 private:
  std::map<std::string, std::vector<double>> passes_;
  std::map<std::string, double> medians_;
};

void print_ratios(const RatioReporter& reporter) {
  const auto median = [&](const char* name) { return reporter.median(name); };
  const double decode = median("decode_fps");
  const double model = median("model_fps");
  const double tracker = median("tracker_fps");
  if (decode <= 0 || model <= 0 || tracker <= 0) return;
  std::printf("\nframes a second (medians): decoding %.1f, decoding + background model %.1f, "
              "tracker %.1f\n",
              decode, model, tracker);
  std::printf("tracker / decoding alone: %.3f\n", median("tracker_per_decode"));
  std::printf("tracker / (decoding + background model): %.3f (goal at least 0.85)\n",
              median("tracker_per_model"));
}

}  // namespace

BENCHMARK(BM_interleaved)->Unit(benchmark::kMillisecond)->Iterations(1);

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
  // A frame through the source first, so that loading FFmpeg's and
  // OpenCV's code (a few ms) falls on none of the cases.
  Tracker().step();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_ratios(reporter);
  benchmark::Shutdown();
  return 0;
}
