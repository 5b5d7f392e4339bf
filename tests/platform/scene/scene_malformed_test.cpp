// Messages that are not well-formed scenes are refused whole, and no message,
// however broken, makes the library read outside it (these run under
// AddressSanitizer, with each message on a heap block of exactly its size).
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "scene_test_support.h"

namespace {

using scene_test::Builder;
using scene_test::copy;
using scene_test::SceneCopy;
using scene_writer::Object;
using scene_writer::Scene;
using Bytes = std::vector<std::uint8_t>;

// From no properties at all to three objects with different ones missing. std::nullopt leaves a
// property out of the message, so the tests that damage these bytes meet tables of several sizes.
std::vector<Bytes> valid_messages() {
  return {
      scene_writer::encode(Scene{1, 15, {}}),
      scene_writer::encode(Scene{}),
      scene_writer::encode(Scene{2, 15, {Object{{{-3, 5}}, {{1, 2, 3, 4}}}}}),
      scene_writer::encode(
          Scene{3, 8, {Object{{{1, 1}}, std::nullopt}, Object{}, Object{std::nullopt, {{0, 0, 9, 9}}}}}),
  };
}

// The whole message is accepted first, so each refusal is due to the cut alone. The shortest,
// Scene{}, has 12 bytes: 6 of magic and version, 2 of property count and 4 of object count; its
// prefixes of 0 to 11 bytes must all fail.
TEST(MalformedScene, EveryTruncationIsRefused) {
  for (const Bytes& message : valid_messages()) {
    ASSERT_NE(copy(message), nullptr);
    for (std::size_t length = 0; length < message.size(); ++length) {
      EXPECT_EQ(copy(Bytes(message.begin(), message.begin() + length)), nullptr)
          << length << " of " << message.size() << " bytes";
    }
  }
}

TEST(MalformedScene, TrailingBytesAreRefused) {
  for (Bytes message : valid_messages()) {
    message.push_back(0);
    EXPECT_EQ(copy(message), nullptr);
    // With the byte above this makes four zero bytes, which would read as two more empty objects.
    // They are refused because the object count does not cover them.
    message.insert(message.end(), {0, 0, 0});
    EXPECT_EQ(copy(message), nullptr);
  }
}

TEST(MalformedScene, BadMagicIsRefused) {
  const Bytes valid = scene_writer::encode(Scene{1, 15, {}});
  for (std::size_t i = 0; i < 4; ++i) {
    Bytes message = valid;
    // Flips the case of one ASCII letter, so 'V' becomes 'v': the magic must match exactly, letter
    // case included.
    message[i] ^= 0x20;
    EXPECT_EQ(copy(message), nullptr) << "byte " << i;
  }
}

TEST(MalformedScene, OtherVersionsAreRefused) {
  // 0x100 is version 1 with its two bytes swapped, which a reader using the wrong byte order would
  // accept.
  for (std::uint16_t version : {0, 2, 0x100, 0xffff}) {
    EXPECT_EQ(copy(Builder().header(version).u16(0).u32(0).bytes()), nullptr) << version;
  }
  // The same body with version 1 is accepted, so the version alone caused the refusals above.
  ASSERT_NE(copy(Builder().header(1).u16(0).u32(0).bytes()), nullptr);
}

TEST(MalformedScene, NoBytesAreRefused) {
  // A null pointer is refused although the size claims 16 bytes; below, a valid pointer is refused
  // because the size is 0.
  const scene_area_t no_data{nullptr, 16};
  EXPECT_EQ(scene_copy_from_area(&no_data), nullptr);
  const std::uint8_t byte = 0;
  const scene_area_t empty{&byte, 0};
  EXPECT_EQ(scene_copy_from_area(&empty), nullptr);
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct MalformedCase {
  std::string name;
  Bytes message;
};

// Ends right after the object count, so the caller goes on with the property count of that one
// object.
Builder scene_with_one_object_header() { return Builder().header().u16(0).u32(1); }

// Each message breaks one rule of the format. The large counts aim at arithmetic: 0x80000000 is
// negative as a signed 32-bit number, and at two bytes for each object it needs 2^32 bytes, which
// wraps to 0 in 32 bits. Repeated numbers are refused for unknown properties too, also when
// another property stands between them.
std::vector<MalformedCase> malformed_cases() {
  std::vector<MalformedCase> cases = {
      {"ScenePropertyCountTooLarge", Builder().header().u16(2).property(0, 8).u32(0).bytes()},
      {"ScenePropertyCountMax", Builder().header().u16(0xffff).property(0, 8).u32(0).bytes()},
      {"ScenePropertyPastEnd",
       Builder().header().u16(1).u16(40).u16(200).u8(1).u8(2).u32(0).bytes()},
      {"ObjectCountTooLarge",
       Builder().header().u16(0).u32(2).u16(1).property(7, 8).bytes()},
      {"ObjectCountMax", Builder().header().u16(0).u32(0xffffffff).u16(0).bytes()},
      {"ObjectCountHalfRange", Builder().header().u16(0).u32(0x80000000).u16(0).u16(0).bytes()},
      {"ObjectCountMissing", Builder().header().u16(0).u16(0).bytes()},
      {"ObjectPropertyCountTooLarge", scene_with_one_object_header().u16(2).property(7, 8).bytes()},
      {"ObjectPropertyPastEnd", scene_with_one_object_header().u16(1).u16(7).u16(8).u32(0).bytes()},
      {"ObjectPropertyLengthMax", scene_with_one_object_header().u16(1).u16(9).u16(0xffff).bytes()},
      // Only the total length is wrong: the first object's last property
      // swallows the second object's header.
      {"LengthRunsIntoNextObject",
       Builder().header().u16(0).u32(2).u16(1).u16(9).u16(4).u8(0).u8(0).u16(0).bytes()},
      {"DuplicateSceneProperty",
       Builder().header().u16(2).property(0, 8).property(0, 8).u32(0).bytes()},
      {"DuplicateUnknownSceneProperty",
       Builder().header().u16(3).property(40, 1).property(13, 4).property(40, 2).u32(0).bytes()},
      {"DuplicateObjectProperty",
       scene_with_one_object_header().u16(2).property(7, 8).property(7, 8).bytes()},
      {"DuplicateUnknownObjectProperty",
       scene_with_one_object_header().u16(3).property(0xffff, 0).property(5, 8).property(0xffff, 0).bytes()},
  };
  // Properties whose form the readers rely on, in every wrong size that matters.
  for (std::size_t length : {0, 1, 4, 7, 9, 16}) {
    // A timestamp has 8 bytes. 7 and 9 lie right beside that, and 0 is a property that is present
    // but has no value.
    const std::string suffix = std::to_string(length);
    cases.push_back({"TimestampOf" + suffix,
                     Builder().header().u16(1).property(0, length).u32(0).bytes()});
  }
  for (std::size_t length : {0, 1, 3, 5, 8}) {
    // Frac bits take 4 bytes, so here 3 and 5 are the near misses, and the 8 that suits a
    // timestamp is wrong.
    const std::string suffix = std::to_string(length);
    cases.push_back({"FracBitsOf" + suffix,
                     Builder().header().u16(1).property(13, length).u32(0).bytes()});
  }
  for (std::size_t length : {0, 2, 4, 7, 9, 16}) {
    // Both take 8 bytes, the velocity as two 32-bit numbers and the box as four 16-bit ones, so 4
    // bytes would hold only half of either.
    const std::string suffix = std::to_string(length);
    cases.push_back({"VelocityOf" + suffix,
                     scene_with_one_object_header().u16(1).property(7, length).bytes()});
    cases.push_back({"BoundingBoxOf" + suffix,
                     scene_with_one_object_header().u16(1).property(5, length).bytes()});
  }
  return cases;
}

class Malformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(Malformed, IsRefused) { EXPECT_EQ(copy(GetParam().message), nullptr); }

INSTANTIATE_TEST_SUITE_P(Messages, Malformed, testing::ValuesIn(malformed_cases()),
                         [](const testing::TestParamInfo<MalformedCase>& info) {
                           return info.param.name;
                         });

// The duplicate check is per table: one number in several tables is fine.
// Each check that keeps the reads inside the message, at the last message it
// lets through and the first it refuses: the two differ in one count or
// length by one.
struct BoundaryCase {
  std::string name;
  Bytes last_valid;
  Bytes first_invalid;
};

Bytes empty_objects(std::uint32_t count, std::uint32_t objects) {
  Builder message = Builder().header().u16(0).u32(count);
  for (std::uint32_t i = 0; i < objects; ++i) message.u16(0);
  return message.bytes();
}

std::vector<BoundaryCase> boundary_cases() {
  const std::vector<std::uint8_t> three = {1, 2, 3};
  return {
      // Objects of nothing but their header: as many as the bytes left hold.
      {"ObjectCountOfEmptyObjects", empty_objects(3, 3), empty_objects(4, 3)},
      {"ObjectCountOfOne", empty_objects(1, 1), empty_objects(2, 1)},
      // A value that ends where the object count begins, or one byte later.
      {"ScenePropertyLength", Builder().header().u16(1).u16(40).u16(3).u8(1).u8(2).u8(3).u32(0).bytes(),
       Builder().header().u16(1).u16(40).u16(4).u8(1).u8(2).u8(3).u32(0).bytes()},
      // The last value of the message, ending at its end or one past it.
      {"ObjectPropertyLength", scene_with_one_object_header().u16(1).u16(9).u16(3).u8(1).u8(2).u8(3).bytes(),
       scene_with_one_object_header().u16(1).u16(9).u16(4).u8(1).u8(2).u8(3).bytes()},
      {"ScenePropertyCount",
       Builder().header().u16(2).property(40, three).property(41, three).u32(0).bytes(),
       Builder().header().u16(3).property(40, three).property(41, three).u32(0).bytes()},
      {"ObjectPropertyCount",
       scene_with_one_object_header().u16(2).property(9, three).property(10, three).bytes(),
       scene_with_one_object_header().u16(3).property(9, three).property(10, three).bytes()},
      {"TimestampLength", Builder().header().u16(1).property(0, 8).u32(0).bytes(),
       Builder().header().u16(1).property(0, 9).u32(0).bytes()},
      {"VelocityLength", scene_with_one_object_header().u16(1).property(7, 8).bytes(),
       scene_with_one_object_header().u16(1).property(7, 9).bytes()},
  };
}

class Boundary : public testing::TestWithParam<BoundaryCase> {};

TEST_P(Boundary, LastValidIsReadWholeFirstInvalidIsRefused) {
  const SceneCopy valid = copy(GetParam().last_valid);
  ASSERT_NE(valid, nullptr);
  scene_test::touch_everything(valid.get());
  EXPECT_EQ(copy(GetParam().first_invalid), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Checks, Boundary, testing::ValuesIn(boundary_cases()),
                         [](const testing::TestParamInfo<BoundaryCase>& info) {
                           return info.param.name;
                         });

// The duplicate check is per table: one number in several tables is fine.
TEST(WellFormedScene, SameNumberInSeveralTablesIsAccepted) {
  // The scene's own table gives property 5 only 3 bytes. That is accepted because 5 must have 8
  // bytes only in an object's table. The objects list 7 and 5 in both orders, and the last one has
  // no 5.
  const Bytes message = Builder()
                            .header()
                            .u16(2)
                            .property(7, 8)
                            .property(5, 3)
                            .u32(3)
                            .u16(2).property(7, 8).property(5, 8)
                            .u16(2).property(5, 8).property(7, 8)
                            .u16(1).property(7, 8)
                            .bytes();
  const SceneCopy copied = copy(message);
  ASSERT_NE(copied, nullptr);
  int objects = 0;
  for (const scene_object_t* o = scene_next_object(copied.get(), nullptr); o != nullptr;
       o = scene_next_object(copied.get(), o)) {
    const void* value = nullptr;
    EXPECT_EQ(scene_get_obj_prop(o, SCENE_OBJ_PROP_VELOCITY, &value), 8);
    ++objects;
  }
  EXPECT_EQ(objects, 3);
}

// Whatever a flipped bit makes of a message, it is refused or read safely.
TEST(DamagedScene, EverySingleBitFlipIsHandled) {
  for (const Bytes& valid : valid_messages()) {
    for (std::size_t bit = 0; bit < valid.size() * 8; ++bit) {
      // Starts again from the valid bytes, so exactly one bit differs each time. Bit 10, for
      // example, is in byte 1 under the mask 4.
      Bytes message = valid;
      message[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
      const SceneCopy copied = copy(message);
      // Acceptance is not asserted, since a flip inside a value, such as the timestamp, leaves the
      // message well-formed.
      if (copied) scene_test::touch_everything(copied.get());
    }
  }
}

TEST(DamagedScene, RandomBytesAreHandled) {
  // A fixed seed gives the same messages in every run, so a failing round can be repeated.
  std::mt19937 random(20261222);
  const Bytes prefix = Builder().header().bytes();
  for (int round = 0; round < 20000; ++round) {
    Bytes message;
    // Half of them start like a message, so that the tables get parsed.
    if (round % 2 == 0) message = prefix;
    const std::size_t length = random() % 48;
    for (std::size_t i = 0; i < length; ++i) {
      // Mostly small values, so that counts and lengths are often plausible.
      const unsigned r = random();
      // One draw in four yields an arbitrary byte, taken from bits 8 to 15; the others yield 0, 1
      // or 2. So 0x1204, divisible by 4, gives 0x12, while 5 gives 2.
      message.push_back(static_cast<std::uint8_t>(r % 4 == 0 ? r >> 8 : r % 3));
    }
    const SceneCopy copied = copy(message);
    if (copied) scene_test::touch_everything(copied.get());
  }
}

// Messages built from the format's parts, with the numbers and lengths that
// matter, some of them then damaged: the library accepts exactly those that
// are well-formed, and reads the accepted ones safely.
class RandomTables {
 public:
  explicit RandomTables(std::uint32_t seed) : random_(seed) {}

  // A message, and whether it is well-formed.
  std::pair<Bytes, bool> next() {
    // One damage at most: a count one short leaves the last object as
    // trailing bytes, which a cut could then remove again.
    enum Damage { kCountHigh, kCountLow, kTrailingByte, kCut, kNone };
    // pick(10) gives 0 to 9, and everything from kNone (4) up becomes kNone, so about six messages
    // in ten get no damage here.
    const auto damage = static_cast<Damage>(std::min<std::uint32_t>(pick(10), kNone));
    Builder builder;
    // Must come before the tables are written: table() only ever turns it to false, when it
    // repeats a number or writes a wrong length.
    valid_ = damage == kNone;
    builder.header();
    table(&builder, {0, 13, 40});
    const std::uint32_t objects = pick(4);
    builder.u32(damage == kCountHigh  ? objects + 1
                : damage == kCountLow ? objects - 1  // 0xffffffff for none
                                      : objects);
    for (std::uint32_t i = 0; i < objects; ++i) table(&builder, {5, 7, 40});
    Bytes bytes = builder.bytes();
    if (damage == kTrailingByte) bytes.push_back(0);
    // The new length is below the old one, so at least one byte goes. The size is never 0 here, as
    // the header and both counts are already in.
    if (damage == kCut) bytes.resize(pick(static_cast<std::uint32_t>(bytes.size())));
    return {bytes, valid_};
  }

 private:
  // below must not be 0. All choices draw from the one generator, so adding or moving a call
  // changes every message after it.
  std::uint32_t pick(std::uint32_t below) { return random_() % below; }

  // The length a known property must have, or -1 where any length will do. The same number can
  // differ by table: 13 needs 4 bytes in the scene's table and is unknown in an object's.
  static int required_length(std::uint16_t number, bool scene_table) {
    if (scene_table) return number == 0 ? 8 : number == 13 ? 4 : -1;
    return number == 5 || number == 7 ? 8 : -1;
  }

  void table(Builder* builder, const std::vector<std::uint16_t>& numbers) {
    // The scene's list is recognised by its first number, 0, so an object's list must not start
    // with 0.
    const bool scene_table = numbers[0] == 0;
    const std::uint32_t count = pick(4);
    builder->u16(static_cast<std::uint16_t>(count));
    std::vector<bool> used(numbers.size(), false);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::size_t which = pick(static_cast<std::uint32_t>(numbers.size()));
      // With up to three properties drawn from three numbers, repeats are common; one makes the
      // whole message malformed.
      if (used[which]) valid_ = false;
      used[which] = true;
      const std::uint16_t number = numbers[which];
      const int required = required_length(number, scene_table);
      std::size_t length = required >= 0 ? static_cast<std::size_t>(required) : pick(5);
      // One property in eight gets a new length from 0 to 9. It may hit the required one by
      // chance, so the message counts as malformed only if the two differ.
      if (pick(8) == 0) {
        length = pick(10);
        if (required >= 0 && length != static_cast<std::size_t>(required)) valid_ = false;
      }
      builder->property(number, length);
    }
  }

  std::mt19937 random_;
  // Describes the message being built; next() sets it anew for each one.
  bool valid_ = true;
};

TEST(DamagedScene, AcceptsExactlyTheWellFormedOfRandomTables) {
  RandomTables tables(7);
  int accepted = 0;
  for (int round = 0; round < 5000; ++round) {
    const auto [message, valid] = tables.next();
    const SceneCopy copied = copy(message);
    // Compares both ways, so refusing a good message fails just as accepting a bad one does. The
    // seed is fixed, so the round number is enough to find the message again.
    ASSERT_EQ(copied != nullptr, valid) << "round " << round;
    if (copied) {
      ++accepted;
      scene_test::touch_everything(copied.get());
    }
  }
  // Both kinds came up, or the comparison above proved little.
  EXPECT_GT(accepted, 0);
  EXPECT_LT(accepted, 5000);
}

}  // namespace
