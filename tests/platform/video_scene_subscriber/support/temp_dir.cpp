/*
 * Gives a test its own directory and points the runtime directory variable at a path.
 */
#include "temp_dir.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace vss_test {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vss-test-XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a mutable, null-terminated buffer.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Restores the owner's access in case a test took it away, which would block the removal.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void use_runtime_dir(const std::string& dir) { ::setenv("VIDEO_SCENE_RUNTIME_DIR", dir.c_str(), 1); }

}  // namespace vss_test
