#include "video_input.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

namespace video_scene_sim {

namespace {

// OpenCV's worker threads (TBB's) are not built with ThreadSanitizer: their
// work, seen only in part, would read as races.
void limit_threads_for_sanitizer() {
#ifdef VESK_VIDEO_ONE_THREAD
  cv::setNumThreads(1);
#endif
}

bool is_device_path(const std::string& path) { return path.rfind("/dev/", 0) == 0; }

std::uint64_t now_us() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

}  // namespace

VideoInput::VideoInput(const VideoSettings& settings)
    : path_(settings.path),
      max_pixels_(settings.max_pixels),
      stop_fd_(settings.stop_fd),
      device_(is_device_path(settings.path)) {
  limit_threads_for_sanitizer();
  struct stat st {};
  if (::stat(path_.c_str(), &st) != 0) {
    throw VideoError("cannot open video " + path_ + ": " + std::strerror(errno));
  }
  fifo_ = S_ISFIFO(st.st_mode);
  open();
  // What the container says, before a frame of it is decoded.
  check_size(static_cast<int>(capture_.get(cv::CAP_PROP_FRAME_WIDTH)),
             static_cast<int>(capture_.get(cv::CAP_PROP_FRAME_HEIGHT)));
  // Outside this range the container's rate is broken, and so are the
  // frame times made of it (they would overflow or stand still): frames are
  // then taken as the fallback's interval apart.
  const double fps = capture_.get(cv::CAP_PROP_FPS);
  info_.container_fps = fps;
  info_.fps_fallback = !(fps >= kMinContainerFps && fps <= kMaxContainerFps);
  info_.fps = info_.fps_fallback ? kFallbackFps : fps;
  Frame frame;
  if (!decode(frame)) throw VideoError("cannot decode video " + path_ + ": no frame could be read");
  info_.width = frame.image.cols;
  info_.height = frame.image.rows;
  first_ = std::move(frame);
}

void VideoInput::check_size(int width, int height) const {
  if (width <= 0 || height <= 0) return;  // not known before decoding
  const auto pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  if (pixels > max_pixels_) {
    throw VideoError("cannot take video " + path_ + ": its frames of " + std::to_string(width) +
                     " x " + std::to_string(height) + " pixels are more than the " +
                     std::to_string(max_pixels_) + " of --max-pixels");
  }
}

void VideoInput::open() {
  // Files always through FFmpeg: the same decoder everywhere, and the one
  // that runs cleanly under the sanitizers (others start threads and keep
  // allocations of their own).
  const int api = device_ ? cv::CAP_V4L2 : cv::CAP_FFMPEG;
  std::string source = path_;
  if (fifo_) {
    pump_ = std::make_unique<FifoPump>(path_, stop_fd_);
    source = "pipe:" + std::to_string(pump_->read_fd());
  }
  bool opened = false;
  try {
    opened = capture_.open(source, api);
  } catch (const cv::Exception& e) {
    throw VideoError("cannot open video " + path_ + ": " + e.what());
  }
  if (!opened || !capture_.isOpened()) {
    throw VideoError("cannot open video " + path_ + ": not a video OpenCV can decode");
  }
  start_position_.reset();
  frames_decoded_ = 0;
  // A device or a FIFO has no count; a file's may be missing (0, -1) or
  // broken (NaN, huge).
  const double announced = device_ || fifo_ ? 0 : capture_.get(cv::CAP_PROP_FRAME_COUNT);
  announced_frames_ = std::isfinite(announced) && announced > 0 && announced < 1e12 ? announced : 0;
}

std::optional<std::string> VideoInput::short_end() const {
  if (announced_frames_ <= 0 || static_cast<double>(frames_decoded_) >= announced_frames_) {
    return std::nullopt;
  }
  return "video " + path_ + " ended after " + std::to_string(frames_decoded_) + " of the " +
         std::to_string(static_cast<std::uint64_t>(announced_frames_)) +
         " frames its container announces: the file is damaged or cut short";
}

bool VideoInput::decode(Frame& frame) {
  cv::Mat image;
  try {
    if (!capture_.read(image) || image.empty()) return false;
  } catch (const cv::Exception& e) {
    throw VideoError("cannot decode video " + path_ + ": " + e.what());
  }
  check_size(image.cols, image.rows);
  ++frames_decoded_;
  if (image.depth() != CV_8U) image.convertTo(image, CV_8U);
  if (image.channels() == 1) {
    cv::cvtColor(image, frame.image, cv::COLOR_GRAY2BGR);
  } else if (image.channels() == 4) {
    cv::cvtColor(image, frame.image, cv::COLOR_BGRA2BGR);
  } else {
    frame.image = image;
  }

  if (device_) {
    frame.captured_us = now_us();
    if (first_capture_us_ == 0) first_capture_us_ = frame.captured_us;
    frame.seconds = static_cast<double>(frame.captured_us - first_capture_us_) / 1e6;
    return true;
  }
  // The container's own time of the frame, from the first frame on; one
  // that does not advance (a broken stream) is taken as one frame on.
  const double position = capture_.get(cv::CAP_PROP_POS_MSEC) / 1000.0;
  if (!start_position_) start_position_ = position;
  double seconds = position - *start_position_;
  const double fps = info_.fps;
  if (info_.fps_fallback || !std::isfinite(seconds) ||
      (last_seconds_ >= 0 && seconds <= last_seconds_)) {
    seconds = last_seconds_ < 0 ? 0 : last_seconds_ + 1 / fps;
  }
  last_seconds_ = seconds;
  frame.seconds = seconds;
  return true;
}

bool VideoInput::read(Frame& frame) {
  if (first_) {
    frame = std::move(*first_);
    first_.reset();
    return true;
  }
  return decode(frame);
}

void VideoInput::restart() {
  capture_.release();
  pump_.reset();
  open();
  last_seconds_ = -1;
}

}  // namespace video_scene_sim
