// The video source as the program uses it: through the video module, loaded
// from the program's own directory the first time a video is asked for, so
// that generated and replayed scenes never map OpenCV.
#ifndef VIDEO_SCENE_SIM_VIDEO_MODULE_H
#define VIDEO_SCENE_SIM_VIDEO_MODULE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "video_module_abi.h"
#include "video_types.h"

namespace video_scene_sim {

// The module's functions; throws VideoError, naming the Debian packages to
// install when there is no module beside the program (or a library it
// needs is missing), and what is wrong with the module when it is there
// but cannot be loaded (empty, a directory, cut short). Loaded once and kept for the life of the process: OpenCV's
// threads and statics are not made to be unloaded.
const vss_video_module& video_module();

// Where the module is looked for: the directory of /proc/self/exe, which
// neither the environment nor the command line can redirect.
std::string video_module_path();

VideoInfo probe_module_video(const VideoSettings& settings);

class ModuleVideo {
 public:
  // Opens the video and decodes its first frame; throws VideoError.
  explicit ModuleVideo(const VideoSettings& settings);

  const VideoInfo& info() const { return info_; }
  bool live() const { return live_; }
  // The scene of the next frame; empty at the end of the video, and once a
  // stop came (`stop_fd` readable) also when the read failed.
  std::optional<VideoScene> next();
  std::uint64_t clamped() const;
  // The last scene's frame as PNG bytes (the module's until the next call);
  // empty before the first scene.
  std::pair<const unsigned char*, std::size_t> frame_png();

 private:
  struct Closer {
    const vss_video_module* module;
    void operator()(vss_video* video) const { module->close(video); }
  };
  const vss_video_module& module_;
  int stop_fd_;
  std::unique_ptr<vss_video, Closer> video_;
  VideoInfo info_;
  bool live_ = false;
};

}  // namespace video_scene_sim

#endif  // VIDEO_SCENE_SIM_VIDEO_MODULE_H
