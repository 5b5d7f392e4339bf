/*
 * Implements the subscriber library's C functions without any input or output. One atomic answer
 * steers two of them: create yields null under no_subscriber, and subscribe fails under refuse.
 * The other calls report success. Callbacks are accepted but not stored, so no message ever
 * arrives from here.
 */
#include "support/stub_subscriber.h"

#include <atomic>
#include <new>

#include "video_scene_subscriber.h"

struct video_scene_subscriber {
  int channel;
};

namespace vesk_bench {
namespace {
// Chosen before a block exists, read by its connection task.
std::atomic<SubscriberAnswer> g_answer{SubscriberAnswer::no_subscriber};
}  // namespace

void set_subscriber_answer(SubscriberAnswer answer) { g_answer.store(answer); }

}  // namespace vesk_bench

extern "C" {

// With nothrow, a failed allocation also returns null, so no exception crosses the C interface.
video_scene_subscriber_t* video_scene_subscriber_create(int channel, int, void*) {
  if (vesk_bench::g_answer.load() == vesk_bench::SubscriberAnswer::no_subscriber) {
    return nullptr;
  }
  return new (std::nothrow) video_scene_subscriber{channel};
}
int video_scene_subscriber_set_velocity_enabled(video_scene_subscriber_t*) { return 0; }
int video_scene_subscriber_set_bounding_box_enabled(video_scene_subscriber_t*) { return 0; }
int video_scene_subscriber_set_on_message_arrived_callback(video_scene_subscriber_t*,
                                                           video_scene_on_message_arrived_fn) {
  return 0;
}
int video_scene_subscriber_set_on_disconnect_callback(video_scene_subscriber_t*,
                                                      video_scene_on_disconnect_fn) {
  return 0;
}
// The answer is read on each call, not remembered in the subscriber. Under no_subscriber this
// would return 0, but create has then handed out no subscriber to pass in.
int video_scene_subscriber_subscribe(video_scene_subscriber_t*) {
  return vesk_bench::g_answer.load() == vesk_bench::SubscriberAnswer::refuse
             ? VIDEO_SCENE_SUBSCRIBER_ENOPROVIDER
             : 0;
}
int video_scene_subscriber_unsubscribe(video_scene_subscriber_t*) { return 0; }
// Frees what create allocated; a null pointer is harmless, since delete ignores it.
int video_scene_subscriber_delete(video_scene_subscriber_t* s) {
  delete s;
  return 0;
}

}  // extern "C"
