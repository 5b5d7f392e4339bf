// Where the subscriber library looks for a channel's service, for the notes
// that say why nothing is recorded: a mismatched VIDEO_SCENE_RUNTIME_DIR
// then shows as the path it is. The rule is the library's documented one;
// the recorder is built without the stand-in's own code for it.
#ifndef VIDEO_SCENE_RECORD_SOCKET_PATH_H
#define VIDEO_SCENE_RECORD_SOCKET_PATH_H

#include <string>

namespace video_scene_record {

// $VIDEO_SCENE_RUNTIME_DIR when set and not empty, else
// $XDG_RUNTIME_DIR/video-scene when that is, else /tmp/video-scene-UID; then
// channel-N.sock.
std::string channel_socket_path(int channel);

// What a status of the subscriber library means, in a few words.
const char* subscriber_status_meaning(int status);

}  // namespace video_scene_record

#endif  // VIDEO_SCENE_RECORD_SOCKET_PATH_H
