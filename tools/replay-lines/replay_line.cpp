/*
 * Builds the text of single replay lines as compact JSON, without the newline that ends a line in
 * the file. The functions share no state. Those that carry values fill an ordered JSON object and
 * dump it, so the keys come out in the order they were set.
 */
#include "replay_lines/replay_line.h"

#include <nlohmann/json.hpp>

namespace replay_lines {

namespace {

// Keys in the order the format shows them, for a reader's eye.
using Json = nlohmann::ordered_json;

}  // namespace

std::string scene_line(const Scene& scene) {
  Json line = Json::object();
  if (scene.timestamp) line["timestamp"] = *scene.timestamp;
  if (scene.frac) line["frac"] = *scene.frac;
  Json objects = Json::array();
  for (const SceneObject& object : scene.objects) {
    Json item = Json::object();
    if (object.velocity) item["velocity"] = *object.velocity;
    if (object.box) item["box"] = *object.box;
    objects.push_back(std::move(item));
  }
  // Set even when the scene has no objects, which then shows as "objects":[], while an absent
  // timestamp or frac leaves its key out.
  line["objects"] = std::move(objects);
  return line.dump();
}

std::string raw_line(const std::uint8_t* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * size);
  for (std::size_t i = 0; i < size; ++i) {
    // High half first: byte 0x3a becomes "3a".
    hex.push_back(kDigits[bytes[i] >> 4]);
    hex.push_back(kDigits[bytes[i] & 0x0f]);
  }
  Json line = Json::object();
  line["raw_hex"] = std::move(hex);
  return line.dump();
}

std::string disconnect_line() { return R"({"disconnect":true})"; }

std::string sleep_line(std::uint32_t milliseconds) {
  Json line = Json::object();
  line["sleep_ms"] = milliseconds;
  return line.dump();
}

}  // namespace replay_lines
