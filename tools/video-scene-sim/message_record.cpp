/*
 * Turns each message of the service's source into one replay line and passes it, with its due
 * time, to lines_, which writes it to file_.
 */
#include "message_record.h"

#include "replay_format/line_writer.h"

namespace video_scene_sim {

// lines_ refers to file_, so file_ must stay declared first.
MessageRecord::MessageRecord(const std::string& path) : file_(path), lines_(file_) {}

bool MessageRecord::scene(const scene_writer::Scene& scene, Clock::time_point at) {
  line_.clear();
  replay_format::SceneLineWriter writer(line_, scene.timestamp, scene.frac_bits);
  for (const scene_writer::Object& object : scene.objects) writer.object(object.velocity, object.box);
  writer.finish();
  return lines_.write_in_place(line_, at);
}

bool MessageRecord::raw(const std::vector<std::uint8_t>& bytes, Clock::time_point at) {
  line_.clear();
  replay_format::append_raw_line(line_, bytes.data(), bytes.size());
  return lines_.write_in_place(line_, at);
}

bool MessageRecord::disconnect(Clock::time_point at) {
  // A fixed line, so line_ is not needed.
  return lines_.write(replay_format::disconnect_line(), at);
}

}  // namespace video_scene_sim
