// The two functions the subscriber library calls back, on its own threads.
// Neither lets an exception out into the library.
#ifndef VESK_SCENE_CALLBACKS_H
#define VESK_SCENE_CALLBACKS_H

namespace vesk {

// One scene message for the block given as user data.
void on_message_arrived(void* message, void* user_data) noexcept;
// The block's subscription is lost.
void on_disconnect(void* user_data) noexcept;

}  // namespace vesk

#endif  // VESK_SCENE_CALLBACKS_H
