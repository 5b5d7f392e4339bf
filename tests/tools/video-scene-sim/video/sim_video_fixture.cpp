/*
 * Runs the simulator as a child process and collects what a subscriber in the test process
 * receives from it. SetUp writes the video, start returns once the program reports that it serves,
 * and receive_all subscribes, waits for the disconnect and decodes the recorded messages with
 * read_scene. Both sides must agree on the channel number and the runtime directory to meet.
 */
#include "sim_video_fixture.h"

#include <sys/stat.h>

#include <cstring>

#include "scene.h"
#include "support/test_provider.h"

namespace vss_video_test {

using vss_test::CallbackRecorder;

Received read_scene(const std::vector<std::uint8_t>& message) {
  Received r;
  scene_area_t area{message.data(), message.size()};
  scene_t* copy = scene_copy_from_area(&area);
  EXPECT_NE(copy, nullptr);
  if (copy == nullptr) return r;
  const void* value = nullptr;
  // The returned size is checked before copying, so a property of another size leaves the field at
  // zero.
  if (scene_get_prop(copy, SCENE_PROP_TIMESTAMP, &value) == 8) std::memcpy(&r.timestamp, value, 8);
  if (scene_get_prop(copy, SCENE_PROP_FRAC_BITS, &value) == 4) std::memcpy(&r.frac, value, 4);
  for (const scene_object_t* o = scene_next_object(copy, nullptr); o != nullptr;
       o = scene_next_object(copy, o)) {
    std::array<std::int16_t, 4> box{};
    if (scene_get_obj_prop(o, SCENE_OBJ_PROP_BOUNDING_BOX, &value) == 8) std::memcpy(box.data(), value, 8);
    // Pushed even if the box could not be read, as four zeros, so boxes.size() counts the scene's
    // objects.
    r.boxes.push_back(box);
  }
  scene_delete(copy);
  return r;
}

SyntheticVideo short_video(int width) {
  SyntheticVideo video;
  video.size = {160, 120};
  video.frames = 40;
  // From frame index 30, nine steps of (4, 1) take the corner from (10, 50) to (46, 59) at index
  // 39, the last frame; at width 100 the right edge reaches 146, still inside 160.
  video.rects.push_back({cv::Scalar(30, 30, 220), {width, 16}, {10, 50}, {4, 1}, 30, 9});
  return video;
}

void SimVideoTest::SetUp() {
  vss_test::use_runtime_dir(dir_.path());
  ASSERT_TRUE(write_video(video_, video_path_));
}

std::vector<std::string> SimVideoTest::command(std::vector<std::string> args) const {
  args.insert(args.begin(), {"--channel", std::to_string(kChannel)});
  return vesk_test::program_command(VIDEO_SCENE_SIM_PATH, args);
}

std::unique_ptr<vesk_test::ChildProcess> SimVideoTest::start(const std::vector<std::string>& args) {
  auto sim = std::make_unique<vesk_test::ChildProcess>(command(args), environment());
  EXPECT_TRUE(sim->wait_for_line(vesk_test::Stream::out, vesk_test::contains("serving channel")))
      << sim->text(vesk_test::Stream::err);
  return sim;
}

Handle SimVideoTest::subscribe(CallbackRecorder& recorder) {
  Handle s(video_scene_subscriber_create(kChannel, VIDEO_SCENE_SUBSCRIBER_FORMAT_SCENE, &recorder));
  EXPECT_EQ(video_scene_subscriber_set_bounding_box_enabled(s.get()), 0);
  EXPECT_EQ(CallbackRecorder::register_on(s.get()), 0);
  EXPECT_EQ(video_scene_subscriber_subscribe(s.get()), 0);
  return s;
}

std::vector<Received> SimVideoTest::receive_all(const std::vector<std::string>& args,
                                                Clock::duration* took, std::string* errors) {
  auto sim = start(args);
  // Declared before the handle, so it outlives the subscriber that was given its address.
  CallbackRecorder recorder;
  Handle s = subscribe(recorder);
  // Taken after subscribing, so the program's start-up is not part of the measured time.
  const auto first = Clock::now();
  EXPECT_TRUE(recorder.wait_for_disconnects(1, std::chrono::seconds(60)));
  if (took) *took = Clock::now() - first;
  EXPECT_EQ(sim->wait_exit(), 0) << sim->text(vesk_test::Stream::err);
  if (errors) *errors = sim->text(vesk_test::Stream::err);
  std::vector<Received> scenes;
  for (const auto& m : recorder.messages()) scenes.push_back(read_scene(m));
  return scenes;
}

bool SimVideoTest::socket_exists() const {
  struct stat st {};
  // lstat does not follow links, so even a dangling link counts as present.
  return ::lstat((dir_.path() + "/channel-" + std::to_string(kChannel) + ".sock").c_str(), &st) == 0;
}

}  // namespace vss_video_test
