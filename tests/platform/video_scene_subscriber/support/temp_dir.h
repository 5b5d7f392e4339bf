// A directory of a test's own, removed with everything in it at the end.
#ifndef VSS_TEST_TEMP_DIR_H
#define VSS_TEST_TEMP_DIR_H

#include <string>

namespace vss_test {

class TempDir {
 public:
  TempDir();  // mkdtemp under $TMPDIR or /tmp, mode 0700
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Points the library and the service at `dir` for this process.
void use_runtime_dir(const std::string& dir);

}  // namespace vss_test

#endif  // VSS_TEST_TEMP_DIR_H
