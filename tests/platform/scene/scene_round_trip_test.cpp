// Scenes written by the encoder read back through the scene library as they
// were written, and the readers behave at their edges.
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scene_test_support.h"

namespace {

using scene_test::Builder;
using scene_test::copy;
using scene_test::SceneCopy;
using scene_writer::Object;
using scene_writer::Scene;

// Checks the scene library from both sides: what the encoder writes must read back equal, and
// hand-built messages must give the lengths, values and handles the readers promise. A scene goes
// through the encoder, then through a copy owned by a smart pointer, and is either turned back
// into the encoder's form for one comparison or read property by property. One test pins the
// encoder to fixed bytes, since a round trip alone would miss a mistake made alike on both sides.
// The later tests pass absent numbers, null arguments and handles that do not lead on.
constexpr std::int32_t kI32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kI32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int16_t kI16Min = std::numeric_limits<std::int16_t>::min();
constexpr std::int16_t kI16Max = std::numeric_limits<std::int16_t>::max();

struct RoundTripCase {
  // Becomes the suffix of the test's name, so it must be unique and hold only characters
  // googletest accepts there, such as letters and digits.
  std::string name;
  Scene scene;
};

std::vector<RoundTripCase> round_trip_cases() {
  Scene many;
  many.timestamp = 99;
  many.frac_bits = 15;
  // Each object gets its own values, 1 and -1 for the second, 299 and -299 for the last, so one
  // skipped, repeated or out of order fails the comparison. The range also fits the 16-bit box
  // fields.
  for (int i = 0; i < 300; ++i) {
    many.objects.push_back(Object{std::array<std::int32_t, 2>{i, -i},
                                  std::array<std::int16_t, 4>{static_cast<std::int16_t>(i), 1, 2,
                                                              static_cast<std::int16_t>(-i)}});
  }
  // A property left out is nullopt, not zero, and has to come back as nullopt. FracBitsMax holds
  // real zeros, which must come back as present.
  return {
      {"NoObjects", Scene{1234567890123ULL, 15, {}}},
      {"NothingAtAll", Scene{std::nullopt, std::nullopt, {}}},
      {"NoTimestamp", Scene{std::nullopt, 8, {Object{{{1, 2}}, {{3, 4, 5, 6}}}}}},
      {"NoFracBits", Scene{7, std::nullopt, {Object{{{1, 2}}, {{3, 4, 5, 6}}}}}},
      {"ObjectsMissingProperties",
       Scene{1, 15,
             {Object{{{-3, 5}}, std::nullopt}, Object{std::nullopt, {{-1, -2, 3, 4}}},
              Object{std::nullopt, std::nullopt}, Object{{{10, 20}}, {{30, 40, 50, 60}}}}}},
      {"Extremes",
       Scene{std::numeric_limits<std::uint64_t>::max(), kI32Min,
             {Object{{{kI32Min, kI32Max}}, {{kI16Min, kI16Max, kI16Min, kI16Max}}},
              Object{{{kI32Max, kI32Min}}, {{kI16Max, kI16Min, 0, -1}}}}}},
      {"FracBitsMax", Scene{0, kI32Max, {Object{{{0, 0}}, {{0, 0, 0, 0}}}}}},
      {"ManyObjects", many},
  };
}

class RoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, ReadsBackWhatWasWritten) {
  const Scene& scene = GetParam().scene;
  const SceneCopy copied = copy(scene_writer::encode(scene));
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(scene_test::read_back(copied.get()), scene);
}

INSTANTIATE_TEST_SUITE_P(Scenes, RoundTrip, testing::ValuesIn(round_trip_cases()),
                         [](const testing::TestParamInfo<RoundTripCase>& info) {
                           return info.param.name;
                         });

TEST(SceneWriter, WritesTheDocumentedBytes) {
  // Numbers are little-endian: the timestamp 0x0102030405060708 starts with 08, and -15, which is
  // 0xfffffff1, starts with f1. Each property is its number and length in two bytes each, then the
  // value. The order counts too: velocity (7) is written before the box (5).
  const std::vector<std::uint8_t> expected = {
      'V', 'S', 'C', 'N', 1, 0,  // magic, version 1
      2, 0,                      // two scene properties
      0, 0, 8, 0, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,  // timestamp
      13, 0, 4, 0, 0xf1, 0xff, 0xff, 0xff,                          // frac bits -15
      1, 0, 0, 0,                                                   // one object
      2, 0,                                                         // two properties
      7, 0, 8, 0, 0xfd, 0xff, 0xff, 0xff, 5, 0, 0, 0,               // velocity -3, 5
      5, 0, 8, 0, 0x00, 0x80, 0xff, 0x7f, 1, 0, 0xfe, 0xff,         // box
  };
  const Scene scene{0x0102030405060708ULL, -15, {Object{{{-3, 5}}, {{kI16Min, kI16Max, 1, -2}}}}};
  EXPECT_EQ(scene_writer::encode(scene), expected);
}

TEST(SceneCopy, OutlivesTheMessage) {
  const Scene scene{42, 15, {Object{{{1, 2}}, {{3, 4, 5, 6}}}}};
  scene_test::ExactMessage message(scene_writer::encode(scene));
  const SceneCopy copied(scene_copy_from_area(message.area()));
  ASSERT_NE(copied, nullptr);
  // The buffer stays allocated but its contents are replaced, so a copy that still pointed into
  // the message would read back 0xa5 bytes instead of the scene.
  std::memset(message.data(), 0xa5, message.area()->size);
  EXPECT_EQ(scene_test::read_back(copied.get()), scene);
}

TEST(SceneCopy, ReadsUnknownPropertiesOfAnyLength) {
  const std::vector<std::uint8_t> bytes = Builder()
                                              .header()
                                              .u16(2)
                                              .property(200, std::vector<std::uint8_t>{9, 8, 7})
                                              .property(13, std::vector<std::uint8_t>{5, 0, 0, 0})
                                              .u32(1)
                                              .u16(2)
                                              .property(0xffff, 0)
                                              .property(3, std::vector<std::uint8_t>{1})
                                              .bytes();
  const SceneCopy copied = copy(bytes);
  ASSERT_NE(copied, nullptr);
  const void* value = nullptr;
  // A successful read returns the value's length in bytes, here the three bytes stored under a
  // number the encoder does not use.
  ASSERT_EQ(scene_get_prop(copied.get(), 200, &value), 3);
  EXPECT_EQ(std::memcmp(value, "\x09\x08\x07", 3), 0);
  ASSERT_EQ(scene_get_prop(copied.get(), 13, &value), 4);
  std::int32_t frac = 0;
  // Copied out rather than read through a cast, because a value need not be aligned: after the
  // 6-byte header, the 2-byte count, a 7-byte property and 4 bytes of number and length, this one
  // starts at offset 19 of the message.
  std::memcpy(&frac, value, sizeof frac);
  EXPECT_EQ(frac, 5);

  const scene_object_t* object = scene_next_object(copied.get(), nullptr);
  ASSERT_NE(object, nullptr);
  // An empty object property is present: its read succeeds with 0.
  EXPECT_EQ(scene_get_obj_prop(object, 0xffff, &value), 0);
  ASSERT_EQ(scene_get_obj_prop(object, 3, &value), 1);
  EXPECT_EQ(*static_cast<const std::uint8_t*>(value), 1);
  EXPECT_EQ(scene_next_object(copied.get(), object), nullptr);
}

// For a scene property, a result of 0 does not tell an empty value from a missing one, and the
// pointer is left as it was. Object properties differ: there 0 means present and empty, and only a
// negative result means absent.
TEST(SceneCopy, EmptyScenePropertyReadsAsAbsent) {
  const SceneCopy copied = copy(Builder().header().u16(1).property(40, 0).u32(0).bytes());
  ASSERT_NE(copied, nullptr);
  const void* value = nullptr;
  EXPECT_EQ(scene_get_prop(copied.get(), 40, &value), 0);
  EXPECT_EQ(value, nullptr);
}

class SceneReads : public testing::Test {
 protected:
  // Built anew for each test. The first object has a velocity and no box, the second no
  // properties. A member initializer cannot assert, so each test checks for null first.
  const SceneCopy copied_ =
      copy(scene_writer::encode(Scene{5, 15, {Object{{{1, 2}}, std::nullopt}, Object{}}}));
};

TEST_F(SceneReads, AbsentPropertiesFailAndLeaveTheValueAlone) {
  ASSERT_NE(copied_, nullptr);
  // A non-null marker that is no address inside the scene, so writing either null or a value's
  // address on failure would show.
  const void* const untouched = &copied_;
  // 0x10000 and the smallest int both become 0, the timestamp that is present, if cut to 16 bits,
  // so a lookup that narrows the number would wrongly succeed.
  for (int prop : {1, 5, 7, 12, 14, -1, 0x10000, std::numeric_limits<int>::min()}) {
    const void* value = untouched;
    EXPECT_LE(scene_get_prop(copied_.get(), prop, &value), 0) << prop;
    EXPECT_EQ(value, untouched) << prop;
  }
  const scene_object_t* first = scene_next_object(copied_.get(), nullptr);
  ASSERT_NE(first, nullptr);
  // The box (5) is missing from this object, 0 and 13 are numbers of the scene's table, and
  // 0x10007 cut to 16 bits would be the velocity (7) that is present.
  for (int prop : {5, 0, 13, -1, 0x10007}) {
    const void* value = untouched;
    EXPECT_LT(scene_get_obj_prop(first, prop, &value), 0) << prop;
    EXPECT_EQ(value, untouched) << prop;
  }
}

TEST_F(SceneReads, NullArgumentsFail) {
  ASSERT_NE(copied_, nullptr);
  const void* value = nullptr;
  const scene_object_t* first = scene_next_object(copied_.get(), nullptr);
  ASSERT_NE(first, nullptr);
  // The timestamp and the velocity asked for below are both present, so only the null argument can
  // make these reads fail.
  EXPECT_LE(scene_get_prop(nullptr, SCENE_PROP_TIMESTAMP, &value), 0);
  EXPECT_LE(scene_get_prop(copied_.get(), SCENE_PROP_TIMESTAMP, nullptr), 0);
  EXPECT_LT(scene_get_obj_prop(nullptr, SCENE_OBJ_PROP_VELOCITY, &value), 0);
  EXPECT_LT(scene_get_obj_prop(first, SCENE_OBJ_PROP_VELOCITY, nullptr), 0);
  EXPECT_EQ(scene_next_object(nullptr, nullptr), nullptr);
  EXPECT_EQ(scene_next_object(nullptr, first), nullptr);
  EXPECT_EQ(scene_copy_from_area(nullptr), nullptr);
  EXPECT_EQ(scene_delete(nullptr), 0);
}

TEST_F(SceneReads, WalkOfAnotherScenesObjectEnds) {
  ASSERT_NE(copied_, nullptr);
  const SceneCopy other = copy(scene_writer::encode(Scene{1, 1, {Object{}, Object{}}}));
  ASSERT_NE(other, nullptr);
  const scene_object_t* foreign = scene_next_object(other.get(), nullptr);
  ASSERT_NE(foreign, nullptr);
  // The foreign object has a successor in its own scene, so null here comes from the handle not
  // belonging to this scene, not from reaching a last object.
  EXPECT_EQ(scene_next_object(copied_.get(), foreign), nullptr);
  // Not an object's address at all, though inside the scene.
  const auto* inside = reinterpret_cast<const scene_object_t*>(
      reinterpret_cast<const char*>(scene_next_object(copied_.get(), nullptr)) + 1);
  EXPECT_EQ(scene_next_object(copied_.get(), inside), nullptr);
}

// Handles at and around the edges of a scene's objects: only the start of an
// object that has a next one leads on.
TEST(SceneWalk, HandlesAtTheEdgesOfTheObjectsEndTheWalk) {
  // Two objects of their header alone, 2 bytes each, the last bytes of the
  // message.
  const std::vector<std::uint8_t> message = Builder().header().u16(0).u32(2).u16(0).u16(0).bytes();
  const SceneCopy copied = copy(message);
  ASSERT_NE(copied, nullptr);
  // Kept as a char pointer so that offsets count bytes.
  const char* const first =
      reinterpret_cast<const char*>(scene_next_object(copied.get(), nullptr));
  ASSERT_NE(first, nullptr);
  const auto at = [&](int offset) {
    return reinterpret_cast<const scene_object_t*>(first + offset);
  };
  const scene_object_t* const second = at(2);
  // Offset 0 leads to the second object, and 2 is that last object, where a walk ends normally.
  // Offset 1 holds two zero bytes, just like an empty object's header, so the contents alone
  // cannot show that it is no object. Offset -4 is where the message has its object count.
  const struct {
    int offset;  // from the first object's header; 4 is the message's end
    const scene_object_t* next;
  } cases[] = {{-4, nullptr}, {-1, nullptr}, {0, second},  {1, nullptr},
               {2, nullptr},  {3, nullptr},  {4, nullptr}};
  for (const auto& c : cases) {
    EXPECT_EQ(scene_next_object(copied.get(), at(c.offset)), c.next) << "offset " << c.offset;
  }
}

TEST(SceneDelete, ReturnsZero) {
  SceneCopy copied = copy(scene_writer::encode(Scene{1, 1, {}}));
  ASSERT_NE(copied, nullptr);
  // The pointer is released first, or the smart pointer's deleter would delete the scene a second
  // time.
  EXPECT_EQ(scene_delete(copied.release()), 0);
}

}  // namespace
