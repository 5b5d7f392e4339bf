// Fault injection and the call trace through the library's real entry
// points. Both are read from the environment once per process, so this is
// one test in a program of its own.
#include "video_scene_subscriber.h"

#include <fstream>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/callback_recorder.h"
#include "support/test_provider.h"
#include "vesk_test/log_capture.h"
#include "vesk_test/temp_dir.h"

namespace {

std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(SubscriberFaults, InjectedStatusesCountsReleaseAndTrace) {
  vesk_test::TempDir dir;
  vss_test::use_runtime_dir(dir.path());
  const std::string trace = dir.file("trace.log");
  ::setenv("VIDEO_SCENE_SUBSCRIBER_TRACE", trace.c_str(), 1);
  ::setenv("VIDEO_SCENE_SUBSCRIBER_FAULTS",
           "create=9:1,subscribe=7:2,bogus=1,set_velocity_enabled=abc,"
           "set_bounding_box_enabled=3:0,set_on_disconnect_callback=-4,"
           "unsubscribe=11:1,delete=12:1",
           1);
  vss_test::TestProvider provider(dir.path(), 4);
  vss_test::CallbackRecorder recorder;

  vesk_test::DescriptorCapture captured;
  EXPECT_EQ(video_scene_subscriber_create(4, 2, &recorder), nullptr);  // the injected failure
  const std::string reported = captured.finish();
  for (const char* entry : {"bogus=1", "set_velocity_enabled=abc", "set_bounding_box_enabled=3:0"}) {
    EXPECT_NE(reported.find(entry), std::string::npos) << reported;
  }

  video_scene_subscriber_t* s = video_scene_subscriber_create(4, 2, &recorder);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(video_scene_subscriber_set_velocity_enabled(s), 0);      // malformed: ignored
  EXPECT_EQ(video_scene_subscriber_set_bounding_box_enabled(s), 0);  // malformed: ignored
  EXPECT_EQ(video_scene_subscriber_set_on_message_arrived_callback(s, &vss_test::CallbackRecorder::on_message), 0);
  EXPECT_EQ(video_scene_subscriber_set_on_disconnect_callback(s, &vss_test::CallbackRecorder::on_disconnect), -4);
  EXPECT_EQ(video_scene_subscriber_set_on_disconnect_callback(s, &vss_test::CallbackRecorder::on_disconnect), -4);
  EXPECT_EQ(video_scene_subscriber_subscribe(s), 7);
  EXPECT_EQ(video_scene_subscriber_subscribe(s), 7);
  auto accepted = std::async(std::launch::async, [&] { return provider.accept_subscriber(); });
  EXPECT_EQ(video_scene_subscriber_subscribe(s), 0);
  auto subscriber = accepted.get();
  vss_test::send_frame(subscriber.fd.get(), {1});
  ASSERT_TRUE(recorder.wait_for_messages(1));

  // The injected status comes back, and the subscription is ended all the same.
  EXPECT_EQ(video_scene_subscriber_unsubscribe(s), 11);
  EXPECT_TRUE(vss_test::sees_end_of_stream(subscriber.fd.get()));
  EXPECT_EQ(video_scene_subscriber_unsubscribe(s), 0);
  // Released all the same (the leak checker of the sanitizer builds sees it).
  EXPECT_EQ(video_scene_subscriber_delete(s), 12);

  const std::vector<std::string> expected = {
      "create 4 -1",
      "create 4 0",
      "set_velocity_enabled 4 0",
      "set_bounding_box_enabled 4 0",
      "set_on_message_arrived_callback 4 0",
      "set_on_disconnect_callback 4 -4",
      "set_on_disconnect_callback 4 -4",
      "subscribe 4 7",
      "subscribe 4 7",
      "subscribe 4 0",
      "unsubscribe 4 11",
      "unsubscribe 4 0",
      "delete 4 12",
  };
  const std::vector<std::string> lines = lines_of(trace);
  ASSERT_EQ(lines.size(), expected.size());
  double previous = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Seconds, a point, exactly six digits of microseconds, a blank.
    const std::string& line = lines[i];
    const auto point = line.find('.');
    ASSERT_NE(point, std::string::npos) << line;
    ASSERT_GT(point, 0u) << line;
    ASSERT_EQ(line.find_first_not_of("0123456789"), point) << line;
    ASSERT_EQ(line.find_first_not_of("0123456789", point + 1), point + 7) << line;
    ASSERT_EQ(line[point + 7], ' ') << line;
    EXPECT_EQ(line.substr(point + 8), expected[i]);
    const double t = std::stod(lines[i]);
    EXPECT_GE(t, previous);
    previous = t;
  }
  EXPECT_TRUE(recorder.wait_until_idle());
}

}  // namespace
