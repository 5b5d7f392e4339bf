#include "replay_format/replay_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <streambuf>
#include <vector>

#include "platform_common/unique_fd.h"
#include "strict_json/text_file.h"

namespace replay_format {

namespace {

constexpr std::size_t kReadChunk = 64u << 10;

}  // namespace

// The input's bytes as a stream buffer: read from the descriptor in chunks,
// and for an input that cannot be read twice also kept, so that the passes
// after the check read the copy.
class ReplayInput::Bytes final : public std::streambuf {
 public:
  Bytes(platform_common::UniqueFd fd, bool regular, std::size_t max_kept)
      : fd_(std::move(fd)), regular_(regular), max_kept_(max_kept), chunk_(kReadChunk) {}

  bool regular() const { return regular_; }
  // The passes after the check read no further than it did: lines added
  // since were never checked.
  void end_here() { end_ = given_; }
  const std::string& read_error() const { return read_error_; }

  // Back to the first byte; false (read_error() saying why) when the file
  // cannot be read again.
  bool rewind() {
    read_error_.clear();
    if (!regular_) {
      // The check read it to its end: every byte is in the copy.
      fd_.reset();
      setg(kept_.data(), kept_.data(), kept_.data() + kept_.size());
      return true;
    }
    setg(nullptr, nullptr, nullptr);
    given_ = 0;
    if (::lseek(fd_.get(), 0, SEEK_SET) != 0) {
      read_error_ = std::strerror(errno);
      return false;
    }
    return true;
  }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (!fd_.valid() || given_ == end_) return traits_type::eof();
    const std::size_t want = std::min(chunk_.size(), end_ - given_);
    ssize_t got = 0;
    do {
      got = ::read(fd_.get(), chunk_.data(), want);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return fail(std::strerror(errno));
    if (got == 0) return traits_type::eof();
    const auto size = static_cast<std::size_t>(got);
    if (!regular_) {
      if (size > max_kept_ - kept_.size()) {
        return fail("more than " + strict_json::size_text(max_kept_) +
                    " from an input that is no regular file, which is kept in memory");
      }
      kept_.append(chunk_.data(), size);
    }
    given_ += size;
    setg(chunk_.data(), chunk_.data(), chunk_.data() + size);
    return traits_type::to_int_type(*gptr());
  }

 private:
  // The reader takes an ios_base::failure as a stream that cannot be read.
  int_type fail(std::string why) {
    read_error_ = std::move(why);
    throw std::ios_base::failure(read_error_);
  }

  platform_common::UniqueFd fd_;
  bool regular_;
  std::size_t max_kept_;
  std::vector<char> chunk_;
  std::size_t given_ = 0;  // read since the start of the pass
  std::size_t end_ = std::numeric_limits<std::size_t>::max();
  std::string kept_;  // every byte read, when not regular
  std::string read_error_;
};

ReplayInput::ReplayInput(const std::string& path, std::size_t max_kept_bytes)
    : stream_(nullptr) {
  int opened = -1;
  do {
    opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) throw ReplayInputError(std::strerror(errno));
  platform_common::UniqueFd fd(opened);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) throw ReplayInputError(std::strerror(errno));
  // A directory opens as a file that simply has no lines.
  if (S_ISDIR(st.st_mode)) throw ReplayInputError(std::strerror(EISDIR));
  bytes_ = std::make_unique<Bytes>(std::move(fd), S_ISREG(st.st_mode), max_kept_bytes);
  stream_.rdbuf(bytes_.get());
}

ReplayInput::~ReplayInput() = default;

ReplayPass ReplayInput::check() {
  reader_.emplace(stream_);
  while (reader_->next()) {
  }
  bytes_->end_here();
  return outcome();
}

ReplayReader& ReplayInput::restart() {
  stream_.clear();
  if (!bytes_->rewind()) stream_.setstate(std::ios::badbit);
  reader_.emplace(stream_);
  return *reader_;
}

ReplayPass ReplayInput::outcome() const {
  ReplayPass pass;
  if (!reader_) return pass;
  pass.error_line = reader_->error_line();
  pass.error = reader_->error();
  pass.steps = reader_->steps();
  if (stream_.bad()) {
    pass.read_error = bytes_->read_error().empty() ? std::strerror(EIO) : bytes_->read_error();
  }
  return pass;
}

bool ReplayInput::kept() const { return !bytes_->regular(); }

}  // namespace replay_format
