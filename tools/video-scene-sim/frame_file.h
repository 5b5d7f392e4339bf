// The file of --frame-out: only ever a regular file (or one a symbolic link
// names) is replaced, never a device, FIFO, socket or directory.
#ifndef VIDEO_SCENE_SIM_FRAME_FILE_H
#define VIDEO_SCENE_SIM_FRAME_FILE_H

#include <cstddef>
#include <string>

namespace video_scene_sim {

// Why `path` may not be the frame's file, or empty: it must be missing, a
// regular file or a symbolic link to one.
std::string frame_file_problem(const std::string& path);

// Writes `size` bytes whole to a temporary file beside the file `path` names
// (through a symbolic link) and renames it over that file; throws
// std::runtime_error "cannot write PATH: reason".
void replace_frame_file(const std::string& path, const unsigned char* data, std::size_t size);

}  // namespace video_scene_sim

#endif  // VIDEO_SCENE_SIM_FRAME_FILE_H
