// A received message read through the scene library's calls alone, into the
// integers a replay line holds.
#ifndef VIDEO_SCENE_RECORD_SCENE_DECODER_H
#define VIDEO_SCENE_RECORD_SCENE_DECODER_H

#include <string>

#include "replay_format/line_writer.h"
#include "scene.h"

namespace video_scene_record {

// Appends the message's scene line (replay_format::SceneLineWriter) to
// `line`, read through the scene library, and returns true. False, with
// `line` as it was, when the scene library cannot read the message, or when
// it holds a timestamp, fraction-bit count, velocity or box of a size a
// replay line cannot carry; such a message is recorded as its bytes.
// Properties other than those four are not kept.
bool append_scene_line(std::string& line, const scene_area_t& message);

}  // namespace video_scene_record

#endif  // VIDEO_SCENE_RECORD_SCENE_DECODER_H
