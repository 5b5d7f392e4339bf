// The service's listening socket for one channel in the runtime directory:
// checked place, stale socket taken over, live service detected, removed at
// the end.
#ifndef VIDEO_SCENE_SIM_SERVICE_SOCKET_H
#define VIDEO_SCENE_SIM_SERVICE_SOCKET_H

#include <sys/types.h>

#include <stdexcept>
#include <string>

#include "platform_common/unique_fd.h"

namespace video_scene_sim {

// Why the service cannot start; main reports it and exits 2.
class StartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ServiceSocket {
 public:
  // Throws StartError.
  explicit ServiceSocket(int channel);
  // Removes the socket, unless another service has replaced it meanwhile.
  ~ServiceSocket();
  ServiceSocket(const ServiceSocket&) = delete;
  ServiceSocket& operator=(const ServiceSocket&) = delete;

  int listen_fd() const { return listen_fd_.get(); }
  const std::string& path() const { return path_; }

 private:
  std::string name_;
  std::string path_;
  platform_common::UniqueFd dir_fd_;
  platform_common::UniqueFd listen_fd_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace video_scene_sim

#endif  // VIDEO_SCENE_SIM_SERVICE_SOCKET_H
