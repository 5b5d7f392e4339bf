#include "object_tracker.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace video_scene_sim {
namespace {

constexpr double kFps = 10;

// A 20 by 20 box whose top-left corner is at (x, y).
cv::Rect at(int x, int y) { return {x, y, 20, 20}; }

std::vector<std::uint64_t> ids(const std::vector<TrackedObject>& objects) {
  std::vector<std::uint64_t> out;
  for (const auto& o : objects) out.push_back(o.id);
  return out;
}

TEST(ObjectTracker, ReportsATrackFromItsThirdFrameInARow) {
  ObjectTracker tracker(TrackerSettings{}, kFps);
  EXPECT_TRUE(tracker.update({at(100, 100)}, 0.0).empty());
  EXPECT_TRUE(tracker.update({at(104, 100)}, 0.1).empty());
  const auto& objects = tracker.update({at(108, 100)}, 0.2);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0].box, cv::Rect2d(108, 100, 20, 20));
}

TEST(ObjectTracker, ANewTrackMustBeSeenWithoutAGap) {
  ObjectTracker tracker(TrackerSettings{}, kFps);
  tracker.update({at(100, 100)}, 0.0);
  tracker.update({at(104, 100)}, 0.1);
  tracker.update({}, 0.2);
  EXPECT_TRUE(tracker.update({at(112, 100)}, 0.3).empty());
  EXPECT_TRUE(tracker.update({at(116, 100)}, 0.4).empty());
  EXPECT_EQ(tracker.update({at(120, 100)}, 0.5).size(), 1u);
}

// A reported track coasts on its velocity for four frames unseen and is
// dropped in the fifth.
TEST(ObjectTracker, DropsAReportedTrackInItsFifthFrameUnseen) {
  ObjectTracker tracker(TrackerSettings{}, kFps);
  double t = 0;
  for (int i = 0; i < 10; ++i, t += 0.1) tracker.update({at(100 + 5 * i, 100)}, t);
  for (int unseen = 1; unseen <= 4; ++unseen, t += 0.1) {
    const auto& objects = tracker.update({}, t);
    ASSERT_EQ(objects.size(), 1u) << unseen;
    // Where it would be by now, 5 px a frame on.
    EXPECT_NEAR(objects[0].box.x, 100 + 5 * (9 + unseen), 0.5) << unseen;
  }
  EXPECT_TRUE(tracker.update({}, t).empty());
}

TEST(ObjectTracker, ACoastingTrackSeenAgainIsTheSameTrack) {
  ObjectTracker tracker(TrackerSettings{}, kFps);
  double t = 0;
  for (int i = 0; i < 6; ++i, t += 0.1) tracker.update({at(100 + 5 * i, 100)}, t);
  const std::uint64_t id = tracker.update({at(130, 100)}, t).at(0).id;
  tracker.update({}, t += 0.1);
  tracker.update({}, t += 0.1);
  const auto& objects = tracker.update({at(145, 100)}, t += 0.1);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0].id, id);
}

// Reported tracks keep their order: a new one comes last, and one that goes
// leaves the others as they were, whatever order the boxes come in.
TEST(ObjectTracker, KeepsTheOrderOfItsTracks) {
  ObjectTracker tracker(TrackerSettings{}, kFps);
  double t = 0;
  std::vector<std::uint64_t> two;
  for (int i = 0; i < 3; ++i, t += 0.1) two = ids(tracker.update({at(10 + i, 10), at(200 - i, 200)}, t));
  ASSERT_EQ(two.size(), 2u);
  std::vector<std::uint64_t> three;
  for (int i = 3; i < 6; ++i, t += 0.1) {
    three = ids(tracker.update({at(400, 50), at(200 - i, 200), at(10 + i, 10)}, t));
  }
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[0], two[0]);
  EXPECT_EQ(three[1], two[1]);
  std::vector<std::uint64_t> left;
  for (int i = 6; i < 12; ++i, t += 0.1) left = ids(tracker.update({at(400, 50), at(200 - i, 200)}, t));
  EXPECT_EQ(left, (std::vector<std::uint64_t>{three[1], three[2]}));
}

// Neighbours further apart than their half diagonals never trade boxes,
// even when one of them is unseen for a frame.
TEST(ObjectTracker, ABoxFarFromEveryTrackStartsANewOne) {
  ObjectTracker tracker(TrackerSettings{}, kFps);
  double t = 0;
  for (int i = 0; i < 3; ++i, t += 0.1) tracker.update({at(100, 100)}, t);
  const std::uint64_t id = tracker.update({at(100, 100)}, t).at(0).id;
  t += 0.1;
  const auto& objects = tracker.update({at(130, 100)}, t);  // 30 px away: past 14 px
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0].id, id);  // the old one coasting; the new one not yet reported
  EXPECT_EQ(objects[0].box.x, 100);
}

// Velocities are per second of the frames' own times: a frame missing from
// the sequence is a longer step, not a faster object.
TEST(ObjectTracker, VelocityInPixelsASecondOfTheFramesTimes) {
  ObjectTracker tracker(TrackerSettings{}, kFps);
  // 4 px a frame right and 2 up at 10 frames a second: (40, -20) px a second,
  // with every third frame missing.
  std::vector<TrackedObject> objects;
  for (int frame = 0; frame < 40; ++frame) {
    if (frame % 3 == 2) continue;
    objects = tracker.update({at(20 + 4 * frame, 300 - 2 * frame)}, frame / kFps);
  }
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_NEAR(objects[0].velocity.x, 40.0, 0.4);
  EXPECT_NEAR(objects[0].velocity.y, -20.0, 0.2);
}

TEST(ObjectTracker, ResetForgetsEveryTrack) {
  ObjectTracker tracker(TrackerSettings{}, kFps);
  for (int i = 0; i < 3; ++i) tracker.update({at(100, 100)}, i / kFps);
  tracker.reset();
  EXPECT_TRUE(tracker.update({at(100, 100)}, 0.0).empty());
}

}  // namespace
}  // namespace video_scene_sim
