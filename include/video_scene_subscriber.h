/* The video scene subscriber library: subscriptions to the camera's scene
 * service for one video channel, with callbacks for messages and disconnects.
 *
 * Every call returns 0 for success and otherwise an error code. Callbacks run
 * on threads of the library's own, from the moment of subscription on. */
#ifndef VIDEO_SCENE_SUBSCRIBER_H
#define VIDEO_SCENE_SUBSCRIBER_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct video_scene_subscriber video_scene_subscriber_t;

/* `message` is the received scene message; hand it to scene_copy_from_area.
 * It is valid only during the call. */
typedef void (*video_scene_on_message_arrived_fn)(void* message,
                                                  void* user_data);
/* Called once when the subscription is lost. */
typedef void (*video_scene_on_disconnect_fn)(void* user_data);

/* The only message format this library speaks (second argument of create). */
#define VIDEO_SCENE_SUBSCRIBER_FORMAT_SCENE 2
/* Channels the service may serve. */
#define VIDEO_SCENE_SUBSCRIBER_CHANNEL_MIN 0
#define VIDEO_SCENE_SUBSCRIBER_CHANNEL_MAX 255

/* Status codes besides 0. */
#define VIDEO_SCENE_SUBSCRIBER_EINVAL 1    /* null handle or bad argument */
#define VIDEO_SCENE_SUBSCRIBER_ENOPROVIDER 2 /* no provider serves the channel */
#define VIDEO_SCENE_SUBSCRIBER_ETIMEDOUT 3 /* provider connected, never answered */
#define VIDEO_SCENE_SUBSCRIBER_ESTATE 4    /* call not valid in this state */
#define VIDEO_SCENE_SUBSCRIBER_EPEER 5     /* provider or its path not trusted */
#define VIDEO_SCENE_SUBSCRIBER_ESYSTEM 6   /* the operating system refused */

/* Null when the channel is out of range, the format is not
 * VIDEO_SCENE_SUBSCRIBER_FORMAT_SCENE, or memory is exhausted. */
video_scene_subscriber_t* video_scene_subscriber_create(int channel, int format,
                                                        void* user_data);
/* The four setters return ESTATE while a subscription is held. */
int video_scene_subscriber_set_velocity_enabled(video_scene_subscriber_t* s);
int video_scene_subscriber_set_bounding_box_enabled(video_scene_subscriber_t* s);
int video_scene_subscriber_set_on_message_arrived_callback(
    video_scene_subscriber_t* s, video_scene_on_message_arrived_fn callback);
int video_scene_subscriber_set_on_disconnect_callback(
    video_scene_subscriber_t* s, video_scene_on_disconnect_fn callback);
/* Connects to the channel's provider and waits (about two seconds at most)
 * for it to accept the subscription. ESTATE when the handle already holds
 * one, also a lost one (unsubscribe first). */
int video_scene_subscriber_subscribe(video_scene_subscriber_t* s);
/* Once it has returned, no callback of this subscriber runs or starts (except
 * the one it is called from). Callable from any thread, also a callback. */
int video_scene_subscriber_unsubscribe(video_scene_subscriber_t* s);
/* Unsubscribes if needed and releases the handle. Callable from any thread,
 * also from the subscriber's own callback. */
int video_scene_subscriber_delete(video_scene_subscriber_t* s);

#ifdef __cplusplus
}
#endif

#endif /* VIDEO_SCENE_SUBSCRIBER_H */
