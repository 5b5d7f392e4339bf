/*
 * Picks the directory that holds the service's sockets and checks it and the sockets in it by
 * owner, type and mode. The checks hang on one open descriptor: the directory is opened first,
 * judged through fstat, and the socket is then looked up relative to that descriptor, so renaming
 * or replacing the path in between cannot swap the directory under the check. Results travel as a
 * PlaceCheck with an errno beside it, which the describe functions turn into text. No state is
 * kept between calls.
 */
#include "video_scene_wire/runtime_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "video_scene_wire/channel_socket.h"

namespace video_scene_wire {

std::string resolve_runtime_dir(const char* video_scene_runtime_dir,
                                const char* xdg_runtime_dir, uid_t uid) {
  // An empty value counts as unset, as the XDG base directory convention has
  // it: `VAR= program` is how a shell user clears a variable for one run.
  const auto set = [](const char* value) { return value != nullptr && *value != '\0'; };
  if (set(video_scene_runtime_dir)) return video_scene_runtime_dir;
  if (set(xdg_runtime_dir)) return std::string(xdg_runtime_dir) + "/video-scene";
  return "/tmp/video-scene-" + std::to_string(uid);
}

std::string runtime_dir_from_environment() {
  return resolve_runtime_dir(std::getenv("VIDEO_SCENE_RUNTIME_DIR"),
                             std::getenv("XDG_RUNTIME_DIR"), ::geteuid());
}

namespace {

// Shared by directories and sockets. The owner is tested first, so a foreign entry that is also
// group-writable reports kForeignOwner. Mode 0755 passes, 0775 does not.
PlaceCheck check_owner_and_mode(const struct stat& st) {
  if (st.st_uid != ::geteuid()) return PlaceCheck::kForeignOwner;
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return PlaceCheck::kWritableByOthers;
  return PlaceCheck::kOk;
}

int open_dir_nofollow(const std::string& path) {
  int fd;
  do {
    // O_NOFOLLOW covers only the last component of the path; links in its parents are still
    // followed.
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

OpenedDir open_trusted_dir(const std::string& path, bool create) {
  OpenedDir result;
  platform_common::UniqueFd fd(open_dir_nofollow(path));
  if (!fd.valid() && errno == ENOENT && create) {
    // A directory made by someone else between the two calls is fine here:
    // it is checked like any other below.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
      // `check` keeps its initial kSystemError. A missing parent directory ends here with ENOENT,
      // whereas without `create` it is reported as kMissing.
      result.errno_value = errno;
      return result;
    }
    fd.reset(open_dir_nofollow(path));
  }
  if (!fd.valid()) {
    result.errno_value = errno;
    if (errno == ENOENT) {
      result.check = PlaceCheck::kMissing;
    } else if (errno == ENOTDIR || errno == ELOOP) {
      result.check = PlaceCheck::kWrongType;
    }
    return result;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    result.errno_value = errno;
    return result;
  }
  result.check = check_owner_and_mode(st);
  // On any other outcome the descriptor closes on return, so a caller never holds a directory that
  // failed.
  if (result.check == PlaceCheck::kOk) result.fd = std::move(fd);
  return result;
}

PlaceCheck check_socket_file(int dir_fd, const std::string& name, int* errno_value) {
  struct stat st {};
  if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    // Written only when fstatat fails; a wrong type, owner or mode leaves the caller's value as it
    // was.
    if (errno_value != nullptr) *errno_value = errno;
    return errno == ENOENT ? PlaceCheck::kMissing : PlaceCheck::kSystemError;
  }
  if (!S_ISSOCK(st.st_mode)) return PlaceCheck::kWrongType;
  return check_owner_and_mode(st);
}

std::string describe_check(PlaceCheck check, int errno_value, const std::string& path) {
  switch (check) {
    case PlaceCheck::kOk:
      return path + " is fine";
    case PlaceCheck::kMissing:
      return path + " does not exist";
    case PlaceCheck::kWrongType:
      return path + " is a symbolic link or not of the expected type";
    case PlaceCheck::kForeignOwner:
      return path + " is owned by another user";
    case PlaceCheck::kWritableByOthers:
      return path + " may be written by group or others";
    case PlaceCheck::kSystemError:
      break;
  }
  return path + ": " + std::strerror(errno_value);
}

SubscriberPlace check_subscriber_place(const std::string& dir, int channel) {
  SubscriberPlace place;
  place.socket_path = channel_socket_path(dir, channel);
  sockaddr_un address{};
  socklen_t length = 0;
  if (!make_socket_address(place.socket_path, address, length)) {
    // `check` is still kOk here although nothing was checked, so callers must look at
    // path_too_long first, as describe_refusal() does.
    place.path_too_long = true;
    return place;
  }
  OpenedDir opened = open_trusted_dir(dir, false);
  place.check = opened.check;
  place.errno_value = opened.errno_value;
  place.checked_path = dir;
  if (opened.check != PlaceCheck::kOk) return place;
  // Kept even if the socket check below fails, so a valid dir_fd alone does not mean that the
  // place passed.
  place.dir_fd = std::move(opened.fd);
  place.checked_path = place.socket_path;
  place.check = check_socket_file(place.dir_fd.get(), channel_socket_name(channel),
                                  &place.errno_value);
  return place;
}

std::string describe_refusal(const SubscriberPlace& place) {
  if (place.path_too_long) {
    return "the socket path is too long for a Unix socket (" +
           std::to_string(place.socket_path.size()) + " bytes, at most " +
           std::to_string(sizeof(sockaddr_un::sun_path) - 1) + "): " + place.socket_path;
  }
  if (place.check == PlaceCheck::kOk || place.check == PlaceCheck::kMissing) return "";
  return describe_check(place.check, place.errno_value, place.checked_path);
}

}  // namespace video_scene_wire
