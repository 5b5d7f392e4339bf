/*
 * Turns raw message bytes into owned scene copies, reads those copies back into the encoder's
 * structures, and builds messages by hand. A test gets bytes from Builder or the encoder, passes
 * them to copy(), and hands the result to read_back() or touch_everything(). The first yields a
 * scene_writer::Scene to compare with what was encoded; the second reads whatever the library
 * exposes, to provoke bounds errors. The comparison and printing functions at the end let
 * GoogleTest compare such scenes and show them when they differ.
 */
#include "scene_test_support.h"

#include <array>
#include <cstring>

#include <gtest/gtest.h>

namespace scene_test {

// bytes_ is declared before area_ in the class, so the block exists when area_ takes its address.
// Swapping the two members would break this.
ExactMessage::ExactMessage(const std::vector<std::uint8_t>& bytes)
    : bytes_(new std::uint8_t[bytes.size()]), area_{bytes_.get(), bytes.size()} {
  // An empty vector may have a null data(), which memcpy must not be given even for a length of 0.
  if (!bytes.empty()) std::memcpy(bytes_.get(), bytes.data(), bytes.size());
}

// The message is freed on return, so the scene handed back must not depend on its bytes.
SceneCopy copy(const std::vector<std::uint8_t>& bytes) {
  const ExactMessage message(bytes);
  return SceneCopy(scene_copy_from_area(message.area()));
}

namespace {

// Empty if the length is negative. Unlike read_scene_value, a length of 0 does not count as absent
// here.
template <typename T, std::size_t N>
std::optional<std::array<T, N>> read_object_array(const scene_object_t* object, int prop) {
  const void* value = nullptr;
  const int length = scene_get_obj_prop(object, prop, &value);
  if (length < 0) return std::nullopt;
  EXPECT_EQ(static_cast<std::size_t>(length), sizeof(T) * N) << "property " << prop;
  std::array<T, N> out{};
  std::memcpy(out.data(), value, sizeof out);
  return out;
}

template <typename T>
std::optional<T> read_scene_value(const scene_t* scene, int prop) {
  const void* value = nullptr;
  const int length = scene_get_prop(scene, prop, &value);
  if (length <= 0) return std::nullopt;
  EXPECT_EQ(static_cast<std::size_t>(length), sizeof(T)) << "property " << prop;
  T out{};
  // Copied rather than read through a cast pointer, since nothing here guarantees that value is
  // aligned for T.
  std::memcpy(&out, value, sizeof out);
  return out;
}

}  // namespace

// Absent properties stay empty optionals, so a comparison tells "not sent" from "sent as zero".
// Objects keep the order in which the library walks them.
scene_writer::Scene read_back(const scene_t* scene) {
  scene_writer::Scene out;
  out.timestamp = read_scene_value<std::uint64_t>(scene, SCENE_PROP_TIMESTAMP);
  out.frac_bits = read_scene_value<std::int32_t>(scene, SCENE_PROP_FRAC_BITS);
  for (const scene_object_t* object = scene_next_object(scene, nullptr); object != nullptr;
       object = scene_next_object(scene, object)) {
    scene_writer::Object o;
    o.velocity = read_object_array<std::int32_t, 2>(object, SCENE_OBJ_PROP_VELOCITY);
    // Four 16-bit values take 8 bytes, as do the two 32-bit ones of the velocity; touch_everything
    // expects that same 8 for both.
    o.box = read_object_array<std::int16_t, 4>(object, SCENE_OBJ_PROP_BOUNDING_BOX);
    out.objects.push_back(o);
  }
  return out;
}

namespace {
// Volatile, so that the compiler cannot drop the reads in touch() as having no effect.
volatile std::uint8_t sink;
void touch(const void* value, int length) {
  const auto* bytes = static_cast<const std::uint8_t*>(value);
  for (int i = 0; i < length; ++i) sink = bytes[i];
}
}  // namespace

void touch_everything(const scene_t* scene) {
  // Every number a property can have, for the scene and each object.
  for (int prop = -1; prop <= 0x10000; ++prop) {
    const void* value = nullptr;
    const int length = scene_get_prop(scene, prop, &value);
    if (length > 0) touch(value, length);
    // The readers rely on these forms.
    if (length > 0 && prop == SCENE_PROP_TIMESTAMP) {
      EXPECT_EQ(length, 8);
    }
    if (length > 0 && prop == SCENE_PROP_FRAC_BITS) {
      EXPECT_EQ(length, 4);
    }
  }
  for (const scene_object_t* object = scene_next_object(scene, nullptr); object != nullptr;
       object = scene_next_object(scene, object)) {
    // A short list instead of the full range, as this runs once per object: the two known
    // properties and a few other numbers.
    for (int prop : {SCENE_OBJ_PROP_VELOCITY, SCENE_OBJ_PROP_BOUNDING_BOX, 0, 1, 0xffff}) {
      const void* value = nullptr;
      const int length = scene_get_obj_prop(object, prop, &value);
      if (length >= 0) touch(value, length);
      if (length >= 0 && (prop == SCENE_OBJ_PROP_VELOCITY || prop == SCENE_OBJ_PROP_BOUNDING_BOX)) {
        EXPECT_EQ(length, 8) << "object property " << prop;
      }
    }
  }
}

// With the default version this gives 56 53 43 4e 01 00.
Builder& Builder::header(std::uint16_t version) {
  for (std::uint8_t b : {0x56, 0x53, 0x43, 0x4e}) u8(b);
  return u16(version);
}
Builder& Builder::u8(std::uint8_t v) {
  bytes_.push_back(v);
  return *this;
}
// Low byte first: 0x1234 becomes 34 12.
Builder& Builder::u16(std::uint16_t v) { return u8(v & 0xff).u8(v >> 8); }
Builder& Builder::u32(std::uint32_t v) {
  return u16(static_cast<std::uint16_t>(v)).u16(static_cast<std::uint16_t>(v >> 16));
}
// Number, length, then the value: property(7, {1, 2}) gives 07 00 02 00 01 02. The length field
// has 16 bits, so a value must stay within 65535 bytes for it to match.
Builder& Builder::property(std::uint16_t number, const std::vector<std::uint8_t>& value) {
  u16(number).u16(static_cast<std::uint16_t>(value.size()));
  bytes_.insert(bytes_.end(), value.begin(), value.end());
  return *this;
}
Builder& Builder::property(std::uint16_t number, std::size_t length) {
  return property(number, std::vector<std::uint8_t>(length, 0));
}

}  // namespace scene_test

namespace scene_writer {

// Defined in the namespace of the types, where argument-dependent lookup finds it from GoogleTest
// and from the vector comparison below. Two empty optionals are equal; an empty one differs from a
// zero value.
bool operator==(const Object& a, const Object& b) {
  return a.velocity == b.velocity && a.box == b.box;
}
bool operator==(const Scene& a, const Scene& b) {
  return a.timestamp == b.timestamp && a.frac_bits == b.frac_bits && a.objects == b.objects;
}

// GoogleTest calls this for failure messages. A scene with one object prints like {timestamp=5
// frac=none objects=[{v=1,2 box=none}]}.
void PrintTo(const Scene& scene, std::ostream* os) {
  *os << "{timestamp=";
  if (scene.timestamp) *os << *scene.timestamp; else *os << "none";
  *os << " frac=";
  if (scene.frac_bits) *os << *scene.frac_bits; else *os << "none";
  *os << " objects=[";
  for (const Object& o : scene.objects) {
    *os << "{v=";
    if (o.velocity) *os << (*o.velocity)[0] << "," << (*o.velocity)[1]; else *os << "none";
    *os << " box=";
    if (o.box) {
      *os << (*o.box)[0] << "," << (*o.box)[1] << "," << (*o.box)[2] << "," << (*o.box)[3];
    } else {
      *os << "none";
    }
    *os << "}";
  }
  *os << "]}";
}

}  // namespace scene_writer
