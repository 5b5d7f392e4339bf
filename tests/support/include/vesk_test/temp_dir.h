// A directory of a test's own: made fresh with mode 0700 under $TMPDIR when
// that is set and not empty, else under /tmp, and removed with everything in
// it when the object goes (also after the test changed modes inside it).
//
//   vesk_test::TempDir dir;
//   const std::string trace = dir.file("trace.log");
//   ... const std::string written = vesk_test::read_file(trace);
#ifndef VESK_TEST_SUPPORT_TEMP_DIR_H
#define VESK_TEST_SUPPORT_TEMP_DIR_H

#include <string>

namespace vesk_test {

class TempDir {
 public:
  // Throws std::system_error when it cannot be made.
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // A path inside the directory.
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The directory temporary directories are made in, by the rule above.
std::string temp_base();

// Every byte of the file at `path`; empty when it cannot be read.
std::string read_file(const std::string& path);

}  // namespace vesk_test

#endif  // VESK_TEST_SUPPORT_TEMP_DIR_H
