#include "program_support/same_file.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <memory>
#include <optional>

namespace program_support {
namespace {

// The canonical path of the folder `path` names its file in, and the
// file's name; nothing when the folder cannot be resolved.
std::optional<std::string> place_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::unique_ptr<char, decltype(&::free)> canonical(::realpath(folder.c_str(), nullptr),
                                                            &::free);
  if (!canonical) return std::nullopt;
  return std::string(canonical.get()) + "/" + name;
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  const bool first_exists = ::stat(a.c_str(), &first) == 0;
  const bool second_exists = ::stat(b.c_str(), &second) == 0;
  if (first_exists && second_exists) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  }
  if (first_exists || second_exists) return false;
  const auto first_place = place_of(a);
  return first_place && first_place == place_of(b);
}

}  // namespace program_support
