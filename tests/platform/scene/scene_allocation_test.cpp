// The scene library's allocations, seen through replaced global allocation
// functions: one per copy, of the message and an eighth of it, none for a
// refused message or a read, and a copy that cannot get its memory is refused
// without a leak.
#include <vector>

#include <gtest/gtest.h>

#include "counting_allocator.h"
#include "scene_test_support.h"

namespace {

using scene_test::ExactMessage;
using scene_test::SceneCopy;
using scene_writer::Object;
using scene_writer::Scene;

class Allocations : public testing::Test {
 protected:
  static void start(bool fail = false) { counting_allocator::start(fail); }
  static int stop() { return counting_allocator::stop(); }
  void TearDown() override { stop(); }
};

Scene scene_of(int objects) {
  Scene scene{1, 15, {}};
  for (int i = 0; i < objects; ++i) scene.objects.push_back(Object{{{i, i}}, {{1, 2, 3, 4}}});
  return scene;
}

TEST_F(Allocations, OnePerCopy) {
  for (int objects : {0, 1, 64}) {
    const ExactMessage message(scene_writer::encode(scene_of(objects)));
    start();
    SceneCopy copied(scene_copy_from_area(message.area()));
    EXPECT_EQ(stop(), 1) << objects << " objects";
    EXPECT_NE(copied, nullptr);
  }
}

// Empty objects are the most a message can hold for its size: the copy must
// not grow with them beyond the message and its map of an eighth.
TEST_F(Allocations, ACopyTakesTheMessageAndAnEighthWhateverItsObjects) {
  constexpr std::size_t kHeaderRoom = 128;
  for (int objects : {0, 1, 7, 64, 100000}) {
    const ExactMessage message(
        scene_writer::encode(Scene{1, 15, std::vector<Object>(objects)}));
    const std::size_t size = message.area()->size;
    start();
    SceneCopy copied(scene_copy_from_area(message.area()));
    ASSERT_EQ(stop(), 1) << objects << " objects";
    ASSERT_NE(copied, nullptr);
    EXPECT_LE(counting_allocator::bytes(), size + (size + 7) / 8 + kHeaderRoom)
        << objects << " objects in " << size << " bytes";
    int walked = 0;
    for (const scene_object_t* o = scene_next_object(copied.get(), nullptr); o != nullptr;
         o = scene_next_object(copied.get(), o)) {
      ++walked;
    }
    EXPECT_EQ(walked, objects);
  }
}

TEST_F(Allocations, NoneForARefusedMessage) {
  std::vector<std::uint8_t> bytes = scene_writer::encode(scene_of(3));
  bytes.pop_back();
  const ExactMessage message(bytes);
  start();
  EXPECT_EQ(scene_copy_from_area(message.area()), nullptr);
  EXPECT_EQ(stop(), 0);
}

TEST_F(Allocations, NoneForReadsAndDelete) {
  const ExactMessage message(scene_writer::encode(scene_of(5)));
  SceneCopy copied(scene_copy_from_area(message.area()));
  ASSERT_NE(copied, nullptr);
  start();
  const void* value = nullptr;
  scene_get_prop(copied.get(), SCENE_PROP_FRAC_BITS, &value);
  for (const scene_object_t* o = scene_next_object(copied.get(), nullptr); o != nullptr;
       o = scene_next_object(copied.get(), o)) {
    scene_get_obj_prop(o, SCENE_OBJ_PROP_BOUNDING_BOX, &value);
  }
  copied.reset();
  EXPECT_EQ(stop(), 0);
}

TEST_F(Allocations, ExhaustedMemoryRefusesTheCopy) {
  const ExactMessage message(scene_writer::encode(scene_of(2)));
  start(/*fail=*/true);
  EXPECT_EQ(scene_copy_from_area(message.area()), nullptr);
  EXPECT_EQ(stop(), 1);
}

}  // namespace
