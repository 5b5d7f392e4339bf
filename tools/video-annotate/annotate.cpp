/*
 * Plays a video against the scenes of a recorded run and writes each frame, marked or plain, to a
 * new Motion-JPEG file. Each scene of the plan takes the next decoded frame, whose size and time
 * are checked before the marks are chosen. What a scene does not say itself (the boxes, the off
 * state, the exposure limit) is carried over from the scenes before it. The frames go to a
 * temporary file that is renamed to the output only after the last one, so an exception on the way
 * leaves an existing output as it was.
 */
#include "annotate.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <opencv2/videoio.hpp>

#include "overlay.h"
#include "program_support/stop_signals.h"
#include "program_support/stoppable_io.h"
#include "program_support/same_file.h"
#include "video_input.h"

namespace video_annotate {

namespace {

// How far a scene's time may be from its frame's position: far below a
// frame interval, far above the rounding of the two.
constexpr std::int64_t kTimeToleranceUs = 1000;

// A file beside the output that becomes the output when complete, and is
// removed otherwise.
class TemporaryOutput {
 public:
  explicit TemporaryOutput(const std::string& output) : output_(output) {
    const std::size_t slash = output.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : output.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
    // The file stays in the output's own directory because rename cannot move it across file
    // systems. For out/run.avi the pattern is out/.run.avi.XXXXXX.avi.
    std::string pattern = dir + "." + name + ".XXXXXX.avi";
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    // The 4 is the length of ".avi", the suffix mkstemps keeps while it replaces the six X's
    // before it.
    const int fd = ::mkstemps(path.data(), 4);
    if (fd < 0) throw OutputError("cannot write " + output + ": " + std::strerror(errno));
    // mkstemps makes the file 0600; the output gets the mode any new file
    // of the user's gets. The mask can only be read by setting it.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a mask of 022 this gives 0644.
    const bool mode_set = ::fchmod(fd, 0666 & ~mask) == 0;
    // Saved at once, since close and unlink may change errno before the message is built.
    const int mode_error = errno;
    ::close(fd);
    // A constructor that throws gets no destructor call, so the file has to be removed here.
    if (!mode_set) {
      ::unlink(path.data());
      throw OutputError("cannot write " + output + ": " + std::strerror(mode_error));
    }
    path_ = path.data();
  }
  ~TemporaryOutput() {
    if (!committed_) ::unlink(path_.c_str());
  }
  TemporaryOutput(const TemporaryOutput&) = delete;
  TemporaryOutput& operator=(const TemporaryOutput&) = delete;

  const std::string& path() const { return path_; }
  // The flag is set only once the rename has worked. After a failed one the destructor still
  // removes the temporary file.
  void commit() {
    if (::rename(path_.c_str(), output_.c_str()) != 0) {
      throw OutputError("cannot write " + output_ + ": " + std::strerror(errno));
    }
    committed_ = true;
  }

 private:
  std::string output_;
  std::string path_;
  bool committed_ = false;
};

// commit() renames over whatever the output names, so an input named there too would be replaced
// by the result. This runs before the temporary file is made.
void refuse_overwriting(const Options& options) {
  const std::pair<const char*, const std::string*> inputs[] = {
      {"--video", &options.video},
      {"--recording", &options.recording},
      {"--publications", &options.publications}};
  for (const auto& [option, path] : inputs) {
    if (program_support::same_file(options.output, *path)) {
      throw InputError("--output " + options.output + " is the file of " + option);
    }
  }
}

// Whether SIGINT or SIGTERM came: the program blocks them (OpenCV's threads
// must not take them), and a wait that ends at once lets a pending one in.
bool stop_came() {
  return program_support::wait_for(-1, 0, program_support::Clock::now()) ==
             program_support::Waited::stopped ||
         program_support::stop_requested();
}

std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", seconds);
  return text;
}

// The recording's scenes are the video's frames: the same times from the
// first on (the service adds each frame's position to its start).
void check_time(const Options& options, const ScenePlan& scene, const ScenePlan& first,
                std::size_t k, std::size_t frame, double position) {
  // Without both timestamps there is nothing to compare, and the frame is accepted by its order
  // alone.
  if (!scene.timestamp || !first.timestamp) return;
  const auto recorded = static_cast<std::int64_t>(*scene.timestamp - *first.timestamp);
  const auto expected = static_cast<std::int64_t>(std::llround(position * 1e6));
  // A frame at 0.040 s expects 40000 us, so 39000 to 41000 pass. The order is tested separately,
  // so a scene earlier than the first is refused even within the tolerance.
  if (*scene.timestamp >= *first.timestamp && std::llabs(recorded - expected) <= kTimeToleranceUs) {
    return;
  }
  // Converted before subtracting, so that a scene earlier than the first is shown with a negative
  // time.
  const double recorded_seconds =
      (static_cast<double>(*scene.timestamp) - static_cast<double>(*first.timestamp)) / 1e6;
  throw InputError(options.recording + " line " + std::to_string(scene.recording_line) +
                   ": scene " + std::to_string(k) + " is " + seconds_text(recorded_seconds) +
                   " after the first, frame " + std::to_string(frame) + " of " + options.video +
                   " " + seconds_text(position) + ": a recording of another video");
}

}  // namespace

// The inputs are checked and the video opened before any file is created. The loop is driven by
// the plan's scenes, not by the video: frames left over after the last scene are not read. front()
// is called only inside the loop, where there is at least one scene.
Written annotate_video(const Options& options, const RunPlan& plan, bool annotate) {
  if (options.video.rfind("/dev/", 0) == 0) {
    throw InputError("--video " + options.video + " is a device: only a file plays back");
  }
  refuse_overwriting(options);
  video_scene_sim::VideoSettings settings;
  settings.path = options.video;
  settings.max_pixels = options.max_pixels;
  settings.stop_fd = program_support::stop_fd();
  std::optional<video_scene_sim::VideoInput> input;
  try {
    input.emplace(settings);
  } catch (const video_scene_sim::VideoError& e) {
    throw InputError(e.what());
  }
  const video_scene_sim::VideoInfo info = input->info();
  Written written;
  written.width = info.width;
  written.height = info.height;
  written.fps = info.fps;

  // Declared before the writer, so destroyed after it: when an exception passes, the writer lets
  // go of the file before it is unlinked.
  TemporaryOutput output(options.output);
  cv::VideoWriter writer;
  try {
    writer.open(output.path(), cv::CAP_OPENCV_MJPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'),
                info.fps, cv::Size(info.width, info.height), true);
  } catch (const cv::Exception& e) {
    throw OutputError("cannot write " + options.output + ": " + e.what());
  }
  if (!writer.isOpened()) throw OutputError("cannot write " + options.output + ": OpenCV cannot open it");

  // A pass after the first starts one frame interval after the last frame
  // of the one before, as the service's --loop does.
  double loop_offset = 0;
  double last_seconds = 0;
  std::size_t frame_in_pass = 0;
  // Points into the plan, which the caller keeps for the whole call. Null until the first
  // publication and again after a cleared one.
  const Published* last = nullptr;
  bool off = false;
  std::optional<std::uint32_t> exposure_us;
  video_scene_sim::Frame frame;
  for (std::size_t k = 0; k < plan.scenes.size(); ++k) {
    if (stop_came()) throw OutputError("stopped: " + options.output + " not written");
    bool read = false;
    try {
      read = input->read(frame);
      // A pass that gave no frame is not followed by another, so a video without frames reaches
      // the error below.
      if (!read && options.loop && frame_in_pass > 0) {
        // At 25 frames a second, a pass whose last frame is at 9.96 s moves the next one by 9.96 +
        // 0.04 = 10 s. The offset adds up over the passes.
        loop_offset += last_seconds + 1 / info.fps;
        input->restart();
        frame_in_pass = 0;
        read = input->read(frame);
      }
    } catch (const video_scene_sim::VideoError& e) {
      throw InputError(e.what());
    }
    // Asked again before the result is looked at, so that a stop during the read is reported as a
    // stop and not as a video that ended early.
    if (stop_came()) throw OutputError("stopped: " + options.output + " not written");
    if (!read) {
      throw InputError(options.video + " ends after " + std::to_string(frame_in_pass) +
                       " frames, but " + options.recording + " holds " +
                       std::to_string(plan.scenes.size()) + " scenes" +
                       (options.loop ? std::string() : " (one made with --loop needs --loop)"));
    }
    // The writer was opened for one size, the one the video gave at the start.
    if (frame.image.cols != info.width || frame.image.rows != info.height) {
      throw InputError(options.video + ": frame " + std::to_string(frame_in_pass) +
                       " changes the video's size");
    }
    last_seconds = frame.seconds;
    const ScenePlan& scene = plan.scenes[k];
    check_time(options, scene, plan.scenes.front(), k, frame_in_pass, loop_offset + frame.seconds);
    ++frame_in_pass;

    FrameMarks marks;
    marks.scene = k;
    if (scene.timestamp && plan.scenes.front().timestamp) {
      marks.seconds =
          static_cast<double>(*scene.timestamp - *plan.scenes.front().timestamp) / 1e6;
    }
    // The scene's own publication comes first and ends an off state. For scenes that are
    // published, empty, cleared only and empty, the frames are published, held, held and off:
    // clearing takes effect one frame later.
    if (scene.published) {
      last = &*scene.published;
      off = false;
      marks.freshness = Freshness::published;
      ++written.published;
    } else if (off) {
      marks.freshness = Freshness::off;
      ++written.off;
    } else {
      marks.freshness = Freshness::held;
      ++written.held;
    }
    // The limit stays until another replaces it, also while the boxes are off.
    if (scene.exposure_us) exposure_us = scene.exposure_us;
    marks.boxes = off ? nullptr : last;
    marks.exposure_us = exposure_us;
    if (annotate) draw_marks(frame.image, marks);
    // Drawn on this frame, and gone from the next.
    if (scene.cleared) {
      off = true;
      last = nullptr;
      // Set after the drawing, so this limit shows from the next frame on.
      if (scene.cleared_exposure_us) exposure_us = scene.cleared_exposure_us;
    }
    try {
      writer.write(frame.image);
    } catch (const cv::Exception& e) {
      throw OutputError("cannot write " + options.output + ": " + e.what());
    }
    ++written.frames;
  }
  // Releasing the writer finishes the AVI file. Renamed before that, the output could be
  // incomplete.
  writer.release();
  output.commit();
  return written;
}

}  // namespace video_annotate
