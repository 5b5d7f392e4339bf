// A subscriber handle of the library that deletes itself, for the tests that
// hold one.
//
//   vss_test::Handle s(video_scene_subscriber_create(3, VIDEO_SCENE_SUBSCRIBER_FORMAT_SCENE, &recorder));
#ifndef VSS_TEST_SUBSCRIBER_HANDLE_H
#define VSS_TEST_SUBSCRIBER_HANDLE_H

#include <memory>

#include "video_scene_subscriber.h"

namespace vss_test {

struct HandleDeleter {
  void operator()(video_scene_subscriber_t* s) const { video_scene_subscriber_delete(s); }
};
using Handle = std::unique_ptr<video_scene_subscriber_t, HandleDeleter>;

}  // namespace vss_test

#endif  // VSS_TEST_SUBSCRIBER_HANDLE_H
