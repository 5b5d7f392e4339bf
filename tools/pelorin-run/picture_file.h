// The file that --svg names: made when the run starts, so that a name that
// cannot be written is refused before the run rather than after it, and
// written whole when the run ends.
#ifndef PELORIN_RUN_PICTURE_FILE_H
#define PELORIN_RUN_PICTURE_FILE_H

#include <stdexcept>
#include <string>

namespace pelorin_run {

// what() names the file and gives the system's reason.
class PictureFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PictureFile {
 public:
  // Creates (or empties) the file; throws PictureFileError.
  explicit PictureFile(const std::string& path);
  // Without write_and_close, removes the file while it is still the empty
  // one it made.
  ~PictureFile();
  PictureFile(const PictureFile&) = delete;
  PictureFile& operator=(const PictureFile&) = delete;

  // Writes `content` and closes the file; throws PictureFileError. Once.
  void write_and_close(const std::string& content);

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace pelorin_run

#endif  // PELORIN_RUN_PICTURE_FILE_H
