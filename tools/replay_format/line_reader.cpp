// One replay line, read with the JSON library's event (SAX) interface straight
// into the step it describes: no document is built, so a line of a hundred
// thousand objects costs about what its scene holds.
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "replay_format/reader.h"
#include "replay_format/line_writer.h"
#include "scene/scene_format.h"
#include "strict_json/document.h"
#include "strict_json/repeated_keys.h"
#include "video_scene_wire/frame.h"

namespace replay_format {

namespace {

using json = nlohmann::json;

// A scalar as the parser reports it.
struct Scalar {
  enum class Kind { kNull, kBool, kInteger, kUnsigned, kFloat, kString };
  Kind kind = Kind::kNull;
  bool boolean = false;
  std::int64_t integer = 0;
  std::uint64_t unsigned_integer = 0;
  const std::string* text = nullptr;
};

// An integer literal within [min, max]. Numbers with a fraction or an
// exponent, and integers beyond 64 bits (which the parser turns into
// floating point), are none.
std::optional<std::int64_t> as_int(const Scalar& s, std::int64_t min, std::int64_t max) {
  std::int64_t v = 0;
  if (s.kind == Scalar::Kind::kInteger) {
    v = s.integer;
  } else if (s.kind == Scalar::Kind::kUnsigned) {
    if (s.unsigned_integer > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    v = static_cast<std::int64_t>(s.unsigned_integer);
  } else {
    return std::nullopt;
  }
  if (v < min || v > max) return std::nullopt;
  return v;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> decode_hex(const std::string& hex, std::vector<std::uint8_t>& out) {
  if (hex.size() % 2 != 0) return std::string("raw_hex has an odd number of digits");
  if (hex.size() / 2 > video_scene_wire::kMaxFramePayload) {
    return std::string("raw_hex too large for one message");
  }
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = hex_digit(hex[i]);
    const int low = hex_digit(hex[i + 1]);
    if (high < 0 || low < 0) return std::string("raw_hex holds a character that is not a hex digit");
    out.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return std::nullopt;
}

// The size of the scene's message, by the layout of the scene format, so
// that a scene too large to send is found without encoding it.
std::size_t encoded_size(const scene_writer::Scene& scene) {
  namespace f = scene_format;
  std::size_t size = f::kHeaderSize + f::kObjectCountSize;
  if (scene.timestamp) size += f::kPropertyEntryHeaderSize + f::kTimestampSize;
  if (scene.frac_bits) size += f::kPropertyEntryHeaderSize + f::kFracBitsSize;
  for (const auto& object : scene.objects) {
    size += f::kObjectHeaderSize;
    if (object.velocity) size += f::kPropertyEntryHeaderSize + f::kVelocitySize;
    if (object.box) size += f::kPropertyEntryHeaderSize + f::kBoundingBoxSize;
  }
  return size;
}

// A fixed-length array of integers of type T, element by element.
template <typename T, std::size_t N>
struct IntArray {
  std::array<T, N> values{};
  std::size_t count = 0;
  std::optional<std::size_t> bad_index;

  void element(const Scalar* s) {
    if (count < N) {
      const auto v = s ? as_int(*s, std::numeric_limits<T>::min(), std::numeric_limits<T>::max())
                       : std::nullopt;
      if (v) {
        values[count] = static_cast<T>(*v);
      } else if (!bad_index) {
        bad_index = count;
      }
    }
    ++count;
  }

  // The reason, in a fixed order of checks: the length, then the first
  // element out of range.
  std::optional<std::string> error(const char* name) const {
    if (count != N) return not_an_array(name);
    if (bad_index) {
      return std::string(name) + "[" + std::to_string(*bad_index) + "] is not an integer in " +
             std::to_string(std::numeric_limits<T>::min()) + ".." +
             std::to_string(std::numeric_limits<T>::max());
    }
    return std::nullopt;
  }

  static std::string not_an_array(const char* name) {
    return std::string(name) + " must be an array of " + std::to_string(N) + " integers";
  }
};

// Reads one line's events. A reason found on the way is kept and the line
// read to its end, so that text that is not JSON at all is reported as such;
// where a line has several faults the one reported is the first in a fixed
// order of checks, not in the order of the text.
class LineReader : public nlohmann::json_sax<json> {
 public:
  LineResult result() {
    if (!json_error_.empty()) return failure("not JSON: " + json_error_);
    if (!top_is_object_) return failure("a line must be a JSON object");
    if (raw_.present) {
      if (members_ != 1) return failure("raw_hex must stand alone");
      if (raw_.error) return failure(*raw_.error);
      return success(std::move(raw_step_));
    }
    if (disconnect_.present) {
      if (members_ != 1) return failure("disconnect must stand alone");
      if (disconnect_.error) return failure(*disconnect_.error);
      return success(DisconnectStep{});
    }
    if (sleep_.present) {
      if (members_ != 1) return failure("sleep_ms must stand alone");
      if (sleep_.error) return failure(*sleep_.error);
      return success(SleepStep{sleep_ms_});
    }
    if (unknown_key_) return failure("unknown key \"" + *unknown_key_ + "\"");
    if (timestamp_.error) return failure(*timestamp_.error);
    if (frac_.error) return failure(*frac_.error);
    if (objects_.error) return failure(*objects_.error);
    if (encoded_size(scene_step_.scene) > video_scene_wire::kMaxFramePayload) {
      return failure("scene too large for one message");
    }
    // A vector grown element by element may hold up to twice its objects;
    // the file's scenes are kept until the end, so they keep only what they
    // hold.
    scene_step_.scene.objects.shrink_to_fit();
    return success(std::move(scene_step_));
  }

  bool null() override { return scalar(Scalar{}); }
  bool boolean(bool value) override {
    Scalar s;
    s.kind = Scalar::Kind::kBool;
    s.boolean = value;
    return scalar(s);
  }
  bool number_integer(number_integer_t value) override {
    Scalar s;
    s.kind = Scalar::Kind::kInteger;
    s.integer = value;
    return scalar(s);
  }
  bool number_unsigned(number_unsigned_t value) override {
    Scalar s;
    s.kind = Scalar::Kind::kUnsigned;
    s.unsigned_integer = value;
    return scalar(s);
  }
  bool number_float(number_float_t, const string_t&) override {
    Scalar s;
    s.kind = Scalar::Kind::kFloat;
    return scalar(s);
  }
  bool string(string_t& value) override {
    Scalar s;
    s.kind = Scalar::Kind::kString;
    s.text = &value;
    return scalar(s);
  }
  bool binary(binary_t&) override { return scalar(Scalar{}); }

  bool start_object(std::size_t) override {
    keys_.open_object();
    open(Container::kObject);
    return true;
  }
  bool key(string_t& name) override {
    if (!keys_.add(name)) {
      json_error_ = "duplicate key \"" + name + "\"";
      return false;
    }
    if (stack_.back() == Where::kLine) {
      ++members_;
      line_key_ = name;
    } else if (stack_.back() == Where::kObject) {
      object_key_ = name;
    }
    return true;
  }
  bool end_object() override {
    keys_.close_object();
    close();
    return true;
  }
  bool start_array(std::size_t) override {
    open(Container::kArray);
    return true;
  }
  bool end_array() override {
    close();
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    // Without the library's "[json.exception.parse_error.101] " in front.
    std::string what = e.what();
    const auto end_of_id = what.find("] ");
    json_error_ = end_of_id == std::string::npos ? what : what.substr(end_of_id + 2);
    return false;
  }

 private:
  // Where the reader is: what the innermost open container is to the line.
  enum class Where {
    kLine,      // the line's object
    kObjects,   // its "objects" array
    kObject,    // one of the objects
    kVelocity,  // an object's "velocity" array
    kBox,       // an object's "box" array
    kSkipped,   // anything else, read only to its end
  };
  enum class Container { kObject, kArray };

  // A value of the line that was present, and what was wrong with it.
  struct Slot {
    bool present = false;
    std::optional<std::string> error;
    void fail(std::string why) {
      if (!error) error = std::move(why);
    }
  };

  static LineResult failure(std::string what) {
    LineResult result;
    result.error = std::move(what);
    return result;
  }
  static LineResult success(ReplayStep step) {
    LineResult result;
    result.step = std::move(step);
    return result;
  }

  // A value starting: a scalar (`s`), or a container of `kind` when `s` is
  // null; returns where a container's contents are read.
  Where place(const Scalar* s, std::optional<Container> kind) {
    if (stack_.empty()) {
      top_is_object_ = kind == Container::kObject;
      return top_is_object_ ? Where::kLine : Where::kSkipped;
    }
    switch (stack_.back()) {
      case Where::kLine:
        return place_in_line(s, kind);
      case Where::kObjects:
        object_ = ObjectState{};
        if (kind == Container::kObject) return Where::kObject;
        object_error("not an object");
        ++object_index_;
        return Where::kSkipped;
      case Where::kObject:
        if (object_key_ == "velocity" || object_key_ == "box") {
          const bool velocity = object_key_ == "velocity";
          if (kind == Container::kArray) {
            if (velocity) {
              velocity_ = IntArray<std::int32_t, 2>{};
            } else {
              box_ = IntArray<std::int16_t, 4>{};
            }
            return velocity ? Where::kVelocity : Where::kBox;
          }
          auto& error = velocity ? object_.velocity_error : object_.box_error;
          if (!error) {
            error = velocity ? IntArray<std::int32_t, 2>::not_an_array("velocity")
                             : IntArray<std::int16_t, 4>::not_an_array("box");
          }
        } else if (!object_.unknown_key) {
          object_.unknown_key = object_key_;
        }
        return Where::kSkipped;
      case Where::kVelocity:
        velocity_.element(s);
        return Where::kSkipped;
      case Where::kBox:
        box_.element(s);
        return Where::kSkipped;
      case Where::kSkipped:
        break;
    }
    return Where::kSkipped;
  }

  Where place_in_line(const Scalar* s, std::optional<Container> kind) {
    const std::string& key = line_key_;
    if (key == "raw_hex") {
      raw_.present = true;
      if (s && s->kind == Scalar::Kind::kString) {
        if (auto e = decode_hex(*s->text, raw_step_.bytes)) raw_.fail(*e);
      } else {
        raw_.fail("raw_hex must be a string");
      }
    } else if (key == "disconnect") {
      disconnect_.present = true;
      if (!s || s->kind != Scalar::Kind::kBool || !s->boolean) disconnect_.fail("disconnect must be true");
    } else if (key == "sleep_ms") {
      sleep_.present = true;
      const auto ms = s ? as_int(*s, 0, kMaxSleepMs) : std::nullopt;
      if (ms) {
        sleep_ms_ = static_cast<std::uint32_t>(*ms);
      } else {
        sleep_.fail("sleep_ms is not an integer in 0.." + std::to_string(kMaxSleepMs));
      }
    } else if (key == "timestamp") {
      timestamp_.present = true;
      if (s && s->kind == Scalar::Kind::kUnsigned) {
        scene_step_.scene.timestamp = s->unsigned_integer;
      } else {
        timestamp_.fail("timestamp is not an integer in 0..18446744073709551615");
      }
    } else if (key == "frac") {
      frac_.present = true;
      const auto frac = s ? as_int(*s, std::numeric_limits<std::int32_t>::min(),
                                   std::numeric_limits<std::int32_t>::max())
                          : std::nullopt;
      if (frac) {
        scene_step_.scene.frac_bits = static_cast<std::int32_t>(*frac);
      } else {
        frac_.fail("frac is not a signed 32-bit integer");
      }
    } else if (key == "objects") {
      objects_.present = true;
      if (kind == Container::kArray) return Where::kObjects;
      objects_.fail("objects must be an array");
    } else if (!unknown_key_) {
      unknown_key_ = key;
    }
    return Where::kSkipped;
  }

  bool scalar(const Scalar& s) {
    place(&s, std::nullopt);
    return true;
  }

  void open(Container kind) {
    // Inside a skipped value everything is skipped.
    const Where where = !stack_.empty() && stack_.back() == Where::kSkipped
                            ? Where::kSkipped
                            : place(nullptr, kind);
    stack_.push_back(where);
  }

  void close() {
    const Where where = stack_.back();
    stack_.pop_back();
    switch (where) {
      case Where::kObject:
        end_scene_object();
        break;
      case Where::kVelocity:
        finish(velocity_, "velocity", object_.velocity_error, object_.velocity);
        break;
      case Where::kBox:
        finish(box_, "box", object_.box_error, object_.box);
        break;
      default:
        break;
    }
  }

  template <typename Array, typename Values>
  static void finish(const Array& array, const char* name, std::optional<std::string>& error,
                     std::optional<Values>& values) {
    if (auto e = array.error(name)) {
      if (!error) error = *e;
    } else {
      values = array.values;
    }
  }

  void end_scene_object() {
    // The checks of an object in their old order: its keys, its velocity,
    // its box.
    if (object_.unknown_key) {
      object_error("unknown key \"" + *object_.unknown_key + "\"");
    } else if (object_.velocity_error) {
      object_error(*object_.velocity_error);
    } else if (object_.box_error) {
      object_error(*object_.box_error);
    }
    if (!objects_.error) {
      scene_writer::Object object;
      object.velocity = object_.velocity;
      object.box = object_.box;
      scene_step_.scene.objects.push_back(object);
    }
    ++object_index_;
  }

  void object_error(const std::string& why) {
    objects_.fail("objects[" + std::to_string(object_index_) + "]: " + why);
  }

  // What is known of the object being read.
  struct ObjectState {
    std::optional<std::array<std::int32_t, 2>> velocity;
    std::optional<std::array<std::int16_t, 4>> box;
    std::optional<std::string> unknown_key;
    std::optional<std::string> velocity_error;
    std::optional<std::string> box_error;
  };

  std::vector<Where> stack_;
  strict_json::RepeatedKeys keys_;
  std::string json_error_;
  bool top_is_object_ = false;
  std::size_t members_ = 0;
  std::string line_key_;
  std::string object_key_;
  Slot raw_;
  Slot disconnect_;
  Slot sleep_;
  Slot timestamp_;
  Slot frac_;
  Slot objects_;
  std::optional<std::string> unknown_key_;
  RawStep raw_step_;
  std::uint32_t sleep_ms_ = 0;
  SceneStep scene_step_;
  std::size_t object_index_ = 0;
  ObjectState object_;
  IntArray<std::int32_t, 2> velocity_;
  IntArray<std::int16_t, 4> box_;
};

}  // namespace

LineResult parse_replay_line(std::string_view text) {
  // The library skips a byte order mark at the start of its input; in the
  // middle of a file it is no white space and makes the line malformed.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    LineResult result;
    result.error = "not JSON: a byte order mark before the value";
    return result;
  }
  // The parser takes a NUL for the end of its input and would read no
  // further.
  if (const auto nul = strict_json::first_nul(text)) {
    LineResult result;
    result.error = "a NUL byte at column " + std::to_string(*nul + 1);
    return result;
  }
  LineReader reader;
  json::sax_parse(text.begin(), text.end(), &reader);
  return reader.result();
}

}  // namespace replay_format
