/* The boundary between video-scene-sim and its video module
 * (video-scene-sim-video.so, beside the program), which it loads only for a
 * video: generated and replayed scenes never map OpenCV. Plain C types and
 * functions only; no exception crosses it (each function catches
 * everything and reports it as an error text). */
#ifndef VIDEO_SCENE_SIM_VIDEO_VIDEO_MODULE_ABI_H
#define VIDEO_SCENE_SIM_VIDEO_VIDEO_MODULE_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The module's file name, in the program's own directory. */
#define VSS_VIDEO_MODULE_FILE "video-scene-sim-video.so"
/* Its one exported function; a new version of this boundary gets a new
 * name, so that a stale module is refused rather than misread. */
#define VSS_VIDEO_MODULE_ENTRY "vss_video_module_v1"

typedef struct vss_video vss_video; /* one open video */

typedef struct {
  const char* path;
  int frac_bits;
  int loop;
  uint64_t max_pixels;
  int stop_fd; /* readable once the program must stop; -1: none */
} vss_video_settings;

typedef struct {
  int width;
  int height;
  double fps;
  double container_fps;
  int fps_fallback;
} vss_video_info;

typedef struct {
  int has_velocity;
  int32_t velocity[2];
  int has_box;
  int16_t box[4];
} vss_video_object;

typedef struct {
  int has_timestamp;
  uint64_t timestamp;
  int has_frac_bits;
  int32_t frac_bits;
  const vss_video_object* objects; /* the module's, until the next call */
  size_t object_count;
  double video_seconds;
} vss_video_scene;

/* Results: 0 done, 1 the end of the video (next only), -1 an error whose
 * text is in `error` (always terminated, cut to error_size). */
typedef struct {
  int (*probe)(const vss_video_settings* settings, vss_video_info* info, char* error,
               size_t error_size);
  int (*open)(const vss_video_settings* settings, vss_video** video, char* error,
              size_t error_size);
  void (*close)(vss_video* video);
  void (*info)(const vss_video* video, vss_video_info* info);
  int (*live)(const vss_video* video);
  int (*next)(vss_video* video, vss_video_scene* scene, char* error, size_t error_size);
  uint64_t (*clamped)(const vss_video* video);
  /* The last scene's frame as PNG bytes, the module's until the next call;
   * size 0 before the first scene. */
  int (*frame_png)(vss_video* video, const unsigned char** data, size_t* size, char* error,
                   size_t error_size);
} vss_video_module;

typedef const vss_video_module* (*vss_video_module_entry)(void);

#ifdef __cplusplus
}
#endif

#endif /* VIDEO_SCENE_SIM_VIDEO_VIDEO_MODULE_ABI_H */
