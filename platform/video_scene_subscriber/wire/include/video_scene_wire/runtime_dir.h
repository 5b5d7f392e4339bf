// Where the scene service's sockets live, and whether that place can be
// trusted: both the service and its subscribers resolve and check it the same
// way.
#ifndef VIDEO_SCENE_WIRE_RUNTIME_DIR_H
#define VIDEO_SCENE_WIRE_RUNTIME_DIR_H

#include <sys/types.h>

#include <string>

#include "platform_common/unique_fd.h"

namespace video_scene_wire {

// $VIDEO_SCENE_RUNTIME_DIR as it is when set and not empty (the first
// argument, null when unset), else $XDG_RUNTIME_DIR/video-scene when that is
// set and not empty, else /tmp/video-scene-UID.
std::string resolve_runtime_dir(const char* video_scene_runtime_dir,
                                const char* xdg_runtime_dir, uid_t uid);
// The same, from this process's environment and effective user.
std::string runtime_dir_from_environment();

enum class PlaceCheck {
  kOk,
  kMissing,
  kWrongType,         // not a directory (or not a socket), or a symbolic link
  kForeignOwner,      // owned by another user
  kWritableByOthers,  // group or others may write
  kSystemError,       // errno_value says why
};

struct OpenedDir {
  PlaceCheck check = PlaceCheck::kSystemError;
  int errno_value = 0;
  platform_common::UniqueFd fd;  // open on the checked directory when check is kOk
};

// Opens the directory without following a symbolic link and checks the opened
// directory itself (fstat), so that what was checked is what is used. With
// `create`, a missing directory is made with mode 0700 first.
OpenedDir open_trusted_dir(const std::string& path, bool create);

// Checks the entry `name` of an opened directory without following a link:
// a socket, owned by this user, not writable by group or others.
PlaceCheck check_socket_file(int dir_fd, const std::string& name, int* errno_value);

// One line of English for a failed check of `path`.
std::string describe_check(PlaceCheck check, int errno_value, const std::string& path);

// What a subscriber checks before it connects to `channel` in the runtime
// directory `dir`, in its order: that the socket's path fits a Unix socket
// address, the directory, the socket file. Hosts make the same checks to say
// why a subscriber gets nowhere.
struct SubscriberPlace {
  bool path_too_long = false;
  // The first failed check of the directory or the socket file, or kOk.
  PlaceCheck check = PlaceCheck::kOk;
  int errno_value = 0;
  std::string checked_path;  // what `check` is about
  std::string socket_path;
  platform_common::UniqueFd dir_fd;  // open on `dir` when the directory passed
};
SubscriberPlace check_subscriber_place(const std::string& dir, int channel);

// Why a subscriber refuses the place, in one line of English; empty when it
// does not (a missing directory or socket only means that no service is
// there yet).
std::string describe_refusal(const SubscriberPlace& place);

}  // namespace video_scene_wire

#endif  // VIDEO_SCENE_WIRE_RUNTIME_DIR_H
