/*
 * Compares two paths by the file they lead to, or by their text when the output cannot be
 * examined.
 */
#include "same_file.h"

#include <sys/stat.h>

namespace video_scene_sim {

bool same_file(const std::string& output, const std::string& input) {
  struct stat out {}, in {};
  if (::stat(output.c_str(), &out) != 0) return output == input;
  if (::stat(input.c_str(), &in) != 0) return false;
  return out.st_dev == in.st_dev && out.st_ino == in.st_ino;
}

}  // namespace video_scene_sim
