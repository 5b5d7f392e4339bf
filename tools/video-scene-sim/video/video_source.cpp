/*
 * Turns decoded frames into scenes: each frame goes through the detector, whose boxes feed the
 * tracker, whose objects the encoder writes with a timestamp. One Impl holds these stages and the
 * clock state that keeps times increasing over loops. The last frame is kept so that it can be
 * encoded as PNG on request.
 */
#include "video_source.h"

#include <chrono>
#include <cmath>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "motion_detector.h"
#include "object_tracker.h"
#include "scene_from_tracks.h"
#include "video_input.h"

namespace video_scene_sim {

namespace {

std::uint64_t now_us() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

}  // namespace

// Member order matters: `input` must be built before the detector, tracker and encoder, which take
// their size and rate from it.
struct VideoSource::Impl {
  explicit Impl(const VideoSettings& settings)
      : settings(settings),
        input(settings),
        detector(DetectorSettings{}, {input.info().width, input.info().height}),
        tracker(TrackerSettings{}, input.info().fps),
        encoder({input.info().width, input.info().height}, settings.frac_bits),
        start_us(settings.start_us) {}

  VideoSettings settings;
  VideoInput input;
  MotionDetector detector;
  ObjectTracker tracker;
  SceneFromTracks encoder;
  std::optional<std::uint64_t> start_us;
  double loop_offset = 0;   // seconds of the passes before this one
  double last_seconds = 0;  // of the last frame of this pass
  cv::Mat last_frame;
  std::optional<std::string> short_end;
};

// The input is a temporary; its info is copied out before it closes.
VideoInfo probe_video(const VideoSettings& settings) { return VideoInput(settings).info(); }

VideoSource::VideoSource(const VideoSettings& settings) : impl_(std::make_unique<Impl>(settings)) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
VideoSource::~VideoSource() = default;

const VideoInfo& VideoSource::info() const { return impl_->input.info(); }

bool VideoSource::live() const { return impl_->input.is_device(); }

std::uint64_t VideoSource::clamped() const { return impl_->encoder.clamped(); }

const std::optional<std::string>& VideoSource::short_end() const { return impl_->short_end; }

std::optional<VideoScene> VideoSource::next() {
  Impl& s = *impl_;
  Frame frame;
  if (!s.input.read(frame)) {
    // Only the first short pass is kept; later ones do not replace it.
    if (!s.short_end) s.short_end = s.input.short_end();
    if (!s.settings.loop || s.input.is_device()) return std::nullopt;
    // The next pass starts one frame interval after this one's last frame,
    // so that times keep increasing; its objects are new ones.
    s.loop_offset += s.last_seconds + 1 / s.input.info().fps;
    s.input.restart();
    s.tracker.reset();
    // A pass without a single frame ends the video instead of restarting for ever.
    if (!s.input.read(frame)) return std::nullopt;
  }
  if (!s.start_us) s.start_us = now_us();
  s.last_seconds = frame.seconds;
  // At 25 fps, a pass whose last frame is at 2.36 s adds 2.4 s, so the next pass's frame at 0 s
  // gets 2.4 s.
  const double seconds = s.loop_offset + frame.seconds;
  const std::vector<cv::Rect> boxes = s.detector.detect(frame.image);
  const std::vector<TrackedObject>& objects = s.tracker.update(boxes, seconds);
  // A file's time counts from start_us: a start of 1000000 and 2.4 s give 3400000.
  const std::uint64_t timestamp =
      s.input.is_device() ? frame.captured_us
                          : *s.start_us + static_cast<std::uint64_t>(std::llround(seconds * 1e6));
  VideoScene scene{s.encoder.scene(objects, timestamp), seconds};
  s.last_frame = std::move(frame.image);
  return scene;
}

std::vector<unsigned char> VideoSource::frame_png() const {
  std::vector<unsigned char> png;
  const cv::Mat& frame = impl_->last_frame;
  if (frame.empty()) return png;
  if (!cv::imencode(".png", frame, png)) throw VideoError("cannot encode the frame as PNG");
  return png;
}

}  // namespace video_scene_sim
