// The subscriber library as the fuzzer needs it: no subscriber can be made,
// so the block's connection task gives up at once and the fuzzer alone
// delivers messages.
#include "video_scene_subscriber.h"

extern "C" {
video_scene_subscriber_t* video_scene_subscriber_create(int, int, void*) { return nullptr; }
int video_scene_subscriber_set_velocity_enabled(video_scene_subscriber_t*) { return 1; }
int video_scene_subscriber_set_bounding_box_enabled(video_scene_subscriber_t*) { return 1; }
int video_scene_subscriber_set_on_message_arrived_callback(video_scene_subscriber_t*,
                                                           video_scene_on_message_arrived_fn) {
  return 1;
}
int video_scene_subscriber_set_on_disconnect_callback(video_scene_subscriber_t*,
                                                      video_scene_on_disconnect_fn) {
  return 1;
}
int video_scene_subscriber_subscribe(video_scene_subscriber_t*) { return 1; }
int video_scene_subscriber_unsubscribe(video_scene_subscriber_t*) { return 1; }
int video_scene_subscriber_delete(video_scene_subscriber_t*) { return 1; }
}
