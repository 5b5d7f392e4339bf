/*
 * Turns the text of a replay, one JSON object per line, into a list of steps: a scene, raw bytes,
 * a pause or a disconnect. parse_replay reads the stream and hands each line that is not blank to
 * parse_replay_line, which chooses the kind of step by the key it finds and leaves scenes and raw
 * bytes to helpers. Errors travel back as values: a LineResult carries either a step or an error
 * text. The first bad line ends the parse and empties the list, so a caller gets the whole replay
 * or none of it.
 */
#include "replay_file.h"

#include <array>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "json_reader.h"
#include "video_scene_wire/frame.h"

namespace video_scene_sim {

namespace {

using Kind = JsonValue::Kind;

// The longest pause a line may ask for: a day.
constexpr std::int64_t kMaxSleepMs = 24LL * 3600 * 1000;

// Leaves step empty, which is what callers test to tell an error from a result.
LineResult failure(std::string what) {
  LineResult result;
  result.error = std::move(what);
  return result;
}

LineResult success(ReplayStep step) {
  LineResult result;
  result.step = std::move(step);
  return result;
}

// On false, unknown holds the first key outside the list; on true it is left as it was. The
// lookups by name would pass over a misspelt key in silence, so this check is what turns one into
// an error.
bool only_keys(const JsonValue& object, std::initializer_list<std::string_view> allowed,
               std::string& unknown) {
  for (const auto& member : object.members) {
    bool known = false;
    for (const auto key : allowed) known = known || member.first == key;
    if (!known) {
      unknown = member.first;
      return false;
    }
  }
  return true;
}

// Returns the error text, so an empty result means success. The length must be exactly N and the
// limits of T are the accepted range: for int16_t, 32768 is refused, not wrapped. On an error out
// may be partly filled, and callers drop it.
template <typename T, std::size_t N>
std::optional<std::string> read_int_array(const JsonValue& value, const char* name,
                                          std::array<T, N>& out) {
  if (value.kind != Kind::kArray || value.items.size() != N) {
    return std::string(name) + " must be an array of " + std::to_string(N) + " integers";
  }
  for (std::size_t i = 0; i < N; ++i) {
    const auto v = json_to_int(value.items[i], std::numeric_limits<T>::min(),
                               std::numeric_limits<T>::max());
    if (!v) {
      return std::string(name) + "[" + std::to_string(i) + "] is not an integer in " +
             std::to_string(std::numeric_limits<T>::min()) + ".." +
             std::to_string(std::numeric_limits<T>::max());
    }
    out[i] = static_cast<T>(*v);
  }
  return std::nullopt;
}

// Appends to the caller's scene. The SceneStep returned on success is only a marker that no error
// occurred; parse_scene keeps its own step.
LineResult parse_object_list(const JsonValue& list, scene_writer::Scene& scene) {
  if (list.kind != Kind::kArray) return failure("objects must be an array");
  for (std::size_t i = 0; i < list.items.size(); ++i) {
    const JsonValue& item = list.items[i];
    const std::string where = "objects[" + std::to_string(i) + "]: ";
    if (item.kind != Kind::kObject) return failure(where + "not an object");
    std::string unknown;
    if (!only_keys(item, {"velocity", "box"}, unknown)) {
      return failure(where + "unknown key \"" + unknown + "\"");
    }
    scene_writer::Object object;
    // Both keys are optional, so {} is accepted and adds an object with neither field assigned.
    if (const JsonValue* v = item.member("velocity")) {
      std::array<std::int32_t, 2> velocity{};
      if (auto e = read_int_array(*v, "velocity", velocity)) return failure(where + *e);
      object.velocity = velocity;
    }
    if (const JsonValue* b = item.member("box")) {
      std::array<std::int16_t, 4> box{};
      if (auto e = read_int_array(*b, "box", box)) return failure(where + *e);
      object.box = box;
    }
    scene.objects.push_back(object);
  }
  return success(SceneStep{});
}

// Each key may be absent, in which case the field keeps the default of SceneStep; an empty object
// is therefore a valid scene line.
LineResult parse_scene(const JsonValue& line) {
  std::string unknown;
  if (!only_keys(line, {"timestamp", "frac", "objects"}, unknown)) {
    return failure("unknown key \"" + unknown + "\"");
  }
  SceneStep step;
  if (const JsonValue* t = line.member("timestamp")) {
    const auto timestamp = json_to_uint64(*t);
    if (!timestamp) return failure("timestamp is not an integer in 0..18446744073709551615");
    step.scene.timestamp = *timestamp;
  }
  if (const JsonValue* f = line.member("frac")) {
    const auto frac = json_to_int(*f, std::numeric_limits<std::int32_t>::min(),
                                  std::numeric_limits<std::int32_t>::max());
    if (!frac) return failure("frac is not a signed 32-bit integer");
    step.scene.frac_bits = static_cast<std::int32_t>(*frac);
  }
  if (const JsonValue* objects = line.member("objects")) {
    LineResult r = parse_object_list(*objects, step.scene);
    if (!r.step) return r;
  }
  // Checked here so that a scene too large to send is found before anything is sent.
  try {
    // The encoded bytes are used only for their size. An encoder that gives up with length_error
    // leads to the same message as a result over the limit.
    if (scene_writer::encode(step.scene).size() > video_scene_wire::kMaxFramePayload) {
      return failure("scene too large for one message");
    }
  } catch (const std::length_error&) {
    return failure("scene too large for one message");
  }
  return success(std::move(step));
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

LineResult parse_raw(const JsonValue& value) {
  if (value.kind != Kind::kString) return failure("raw_hex must be a string");
  const std::string& hex = value.text;
  if (hex.size() % 2 != 0) return failure("raw_hex has an odd number of digits");
  if (hex.size() / 2 > video_scene_wire::kMaxFramePayload) {
    return failure("raw_hex too large for one message");
  }
  RawStep step;
  step.bytes.reserve(hex.size() / 2);
  // The even length checked above keeps hex[i + 1] in range. Each pair is one byte, high digit
  // first: "1f" gives 1 * 16 + 15 = 31. An empty string gives a step with no bytes.
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = hex_digit(hex[i]);
    const int low = hex_digit(hex[i + 1]);
    if (high < 0 || low < 0) return failure("raw_hex holds a character that is not a hex digit");
    step.bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return success(std::move(step));
}

}  // namespace

LineResult parse_replay_line(std::string_view text) {
  const JsonResult json = parse_json(text);
  if (!json.value) return failure("not JSON: " + json.error);
  const JsonValue& line = *json.value;
  if (line.kind != Kind::kObject) return failure("a line must be a JSON object");
  // The keys that stand alone are tried before the scene, and each refuses company, so one line
  // never asks for two steps.
  if (const JsonValue* raw = line.member("raw_hex")) {
    if (line.members.size() != 1) return failure("raw_hex must stand alone");
    return parse_raw(*raw);
  }
  if (const JsonValue* disconnect = line.member("disconnect")) {
    if (line.members.size() != 1) return failure("disconnect must stand alone");
    if (disconnect->kind != Kind::kBool || !disconnect->boolean) {
      return failure("disconnect must be true");
    }
    return success(DisconnectStep{});
  }
  if (const JsonValue* sleep = line.member("sleep_ms")) {
    if (line.members.size() != 1) return failure("sleep_ms must stand alone");
    // The upper bound, 86400000, fits in 32 bits, so the cast below loses nothing.
    const auto ms = json_to_int(*sleep, 0, kMaxSleepMs);
    if (!ms) return failure("sleep_ms is not an integer in 0.." + std::to_string(kMaxSleepMs));
    return success(SleepStep{static_cast<std::uint32_t>(*ms)});
  }
  // Whatever is left is taken as a scene, so a misspelt key such as "slep_ms" is reported from
  // there as unknown.
  return parse_scene(line);
}

ReplayFile parse_replay(std::istream& in) {
  ReplayFile file;
  std::string line;
  std::size_t number = 0;
  while (std::getline(in, line)) {
    // Counted before blank lines are skipped, so the number matches the line's place in the file,
    // starting at 1.
    ++number;
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    LineResult result = parse_replay_line(line);
    if (!result.step) {
      file.error_line = number;
      file.error = std::move(result.error);
      file.entries.clear();
      return file;
    }
    file.entries.push_back(ReplayEntry{number, std::move(*result.step)});
  }
  return file;
}

}  // namespace video_scene_sim
