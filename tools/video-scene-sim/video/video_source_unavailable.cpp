// The video source of a build without OpenCV: every use says what to install.
#include "video_source.h"

namespace video_scene_sim {

namespace {

[[noreturn]] void unavailable() {
  throw VideoError("built without video support: install the Debian packages " VESK_OPENCV_PACKAGES
                   " and build again");
}

}  // namespace

struct VideoSource::Impl {};

VideoInfo probe_video(const std::string&) { unavailable(); }

VideoSource::VideoSource(const VideoSettings&) { unavailable(); }

VideoSource::~VideoSource() = default;

const VideoInfo& VideoSource::info() const { unavailable(); }

bool VideoSource::live() const { unavailable(); }

std::optional<VideoScene> VideoSource::next() { unavailable(); }

std::uint64_t VideoSource::clamped() const { unavailable(); }

void VideoSource::write_frame(const std::string&) const { unavailable(); }

}  // namespace video_scene_sim
