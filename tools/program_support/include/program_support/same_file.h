// Whether two paths a program is given name one file, so that an output
// that would overwrite an input (or another output) is refused before
// anything is opened for writing. The same file when both exist and have
// one device and inode (through any link); when neither exists yet, the same
// name in the same folder, the folder taken by its canonical path. A path
// that exists and one that does not are different files.
#ifndef PROGRAM_SUPPORT_SAME_FILE_H
#define PROGRAM_SUPPORT_SAME_FILE_H

#include <string>

namespace program_support {

bool same_file(const std::string& a, const std::string& b);

}  // namespace program_support

#endif  // PROGRAM_SUPPORT_SAME_FILE_H
