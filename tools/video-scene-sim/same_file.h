// Whether an output would overwrite an input: the same file (device and
// inode, through any link), or the same path when the output does not exist
// yet.
#ifndef VIDEO_SCENE_SIM_SAME_FILE_H
#define VIDEO_SCENE_SIM_SAME_FILE_H

#include <string>

namespace video_scene_sim {

bool same_file(const std::string& output, const std::string& input);

}  // namespace video_scene_sim

#endif  // VIDEO_SCENE_SIM_SAME_FILE_H
