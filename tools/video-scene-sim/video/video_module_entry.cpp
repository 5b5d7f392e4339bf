// The video module's side of video_module_abi.h: the video source behind
// plain C functions, each of which catches whatever the source throws.
#include <errno.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "message_line/message_line.h"
#include "video_module_abi.h"
#include "video_source.h"

// The state behind one open handle. The pointers that next() and frame_png() hand out point into
// `objects` and `png`, so refilling either vector or deleting the handle ends them.
struct vss_video {
  explicit vss_video(const video_scene_sim::VideoSettings& settings) : source(settings) {}
  video_scene_sim::VideoSource source;
  std::vector<vss_video_object> objects;  // of the last scene
  std::vector<unsigned char> png;
  bool short_end_told = false;
};

namespace {

using video_scene_sim::VideoSettings;

// Cuts the text to size - 1 bytes and terminates it: "cannot open" into 8 bytes becomes "cannot ".
// With a null or zero-sized buffer the text is dropped and only the caller's -1 tells of the
// error.
void set_error(char* error, std::size_t size, const char* text) {
  if (error == nullptr || size == 0) return;
  const std::size_t n = std::min(std::strlen(text), size - 1);
  std::memcpy(error, text, n);
  error[n] = '\0';
}

// Runs `body`; an exception becomes -1 and its text.
template <typename Body>
int guarded(char* error, std::size_t size, Body body) noexcept {
  try {
    // The body's own result passes through, so next() can return 1 for the end without it counting
    // as an error.
    return body();
  } catch (const std::exception& e) {
    set_error(error, size, e.what());
  } catch (...) {
    set_error(error, size, "unknown error in the video module");
  }
  return -1;
}

// Copies the path into a string, so the caller's pointer, which must not be null, is needed only
// during the call. The boundary has no field for start_us, which stays empty.
VideoSettings settings_of(const vss_video_settings& s) {
  VideoSettings settings;
  settings.path = s.path;
  settings.frac_bits = s.frac_bits;
  settings.loop = s.loop != 0;
  settings.max_pixels = s.max_pixels;
  settings.stop_fd = s.stop_fd;
  return settings;
}

void info_of(const video_scene_sim::VideoInfo& from, vss_video_info* info) {
  info->width = from.width;
  info->height = from.height;
  info->fps = from.fps;
  info->container_fps = from.container_fps;
  info->fps_fallback = from.fps_fallback ? 1 : 0;
}

int probe(const vss_video_settings* settings, vss_video_info* info, char* error,
          std::size_t size) {
  return guarded(error, size, [&] {
    // `info` is written only after the probe succeeded; a throw leaves it as the caller set it.
    info_of(video_scene_sim::probe_video(settings_of(*settings)), info);
    return 0;
  });
}

int open(const vss_video_settings* settings, vss_video** video, char* error, std::size_t size) {
  *video = nullptr;
  return guarded(error, size, [&] {
    *video = new vss_video(settings_of(*settings));
    return 0;
  });
}

// Deleting null does nothing, so a handle that a failed open() left null may be passed here.
void close(vss_video* video) { delete video; }

void info(const vss_video* video, vss_video_info* info) { info_of(video->source.info(), info); }

int live(const vss_video* video) { return video->source.live() ? 1 : 0; }

int next(vss_video* video, vss_video_scene* scene, char* error, std::size_t size) {
  return guarded(error, size, [&] {
    const std::optional<video_scene_sim::VideoScene> got = video->source.next();
    // Tested before the end is returned, so that a short file without loop still gets its line on
    // the call that returns 1.
    if (video->source.short_end() && !video->short_end_told) {
      // Said at once, once, as the program's own line: the scenes still go
      // on (from the next pass with --loop), and the exit is the end's.
      message_line::print_error(stderr, program_invocation_short_name, *video->source.short_end());
      video->short_end_told = true;
    }
    if (!got) return 1;
    const scene_writer::Scene& s = got->scene;
    video->objects.clear();
    for (const scene_writer::Object& o : s.objects) {
      // Zeroed first, so an absent velocity or box crosses as zeros with its flag at 0.
      vss_video_object object{};
      object.has_velocity = o.velocity ? 1 : 0;
      if (o.velocity) std::copy(o.velocity->begin(), o.velocity->end(), object.velocity);
      object.has_box = o.box ? 1 : 0;
      if (o.box) std::copy(o.box->begin(), o.box->end(), object.box);
      video->objects.push_back(object);
    }
    // The flag tells an absent timestamp from a real 0.
    scene->has_timestamp = s.timestamp ? 1 : 0;
    scene->timestamp = s.timestamp.value_or(0);
    scene->has_frac_bits = s.frac_bits ? 1 : 0;
    scene->frac_bits = s.frac_bits.value_or(0);
    // Taken after the last push_back, which may have moved the array.
    scene->objects = video->objects.data();
    scene->object_count = video->objects.size();
    scene->video_seconds = got->video_seconds;
    return 0;
  });
}

std::uint64_t clamped(const vss_video* video) { return video->source.clamped(); }

int frame_png(vss_video* video, const unsigned char** data, std::size_t* png_size, char* error,
              std::size_t size) {
  *data = nullptr;
  *png_size = 0;
  return guarded(error, size, [&] {
    video->png = video->source.frame_png();
    *data = video->png.data();
    *png_size = video->png.size();
    return 0;
  });
}

// Filled by position: the order must follow the fields of vss_video_module.
constexpr vss_video_module kModule = {probe, open, close, info, live, next, clamped, frame_png};

}  // namespace

// The loader looks this name up as text, so it must match VSS_VIDEO_MODULE_ENTRY; C linkage keeps
// it unmangled.
extern "C" __attribute__((visibility("default"))) const vss_video_module* vss_video_module_v1() {
  return &kModule;
}
