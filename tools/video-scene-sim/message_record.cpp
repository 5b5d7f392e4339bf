#include "message_record.h"

#include "replay_lines/replay_line.h"

namespace video_scene_sim {

MessageRecord::MessageRecord(const std::string& path) : file_(path), lines_(file_) {}

bool MessageRecord::scene(const scene_writer::Scene& scene, Clock::time_point at) {
  replay_lines::Scene line;
  line.timestamp = scene.timestamp;
  line.frac = scene.frac_bits;
  line.objects.reserve(scene.objects.size());
  for (const scene_writer::Object& object : scene.objects) {
    line.objects.push_back({object.velocity, object.box});
  }
  return lines_.write(replay_lines::scene_line(line), at);
}

bool MessageRecord::raw(const std::vector<std::uint8_t>& bytes, Clock::time_point at) {
  return lines_.write(replay_lines::raw_line(bytes.data(), bytes.size()), at);
}

bool MessageRecord::disconnect(Clock::time_point at) {
  return lines_.write(replay_lines::disconnect_line(), at);
}

}  // namespace video_scene_sim
