// The subscriber library's C interface against a provider scripted by the test.
#include "video_scene_subscriber.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "support/callback_recorder.h"
#include "support/subscriber_handle.h"
#include "support/test_provider.h"
#include "video_scene_wire/channel_socket.h"
#include "video_scene_wire/frame.h"
#include "video_scene_wire/handshake.h"
#include "vesk_test/forked_child.h"
#include "vesk_test/needs_root.h"
#include "vesk_test/temp_dir.h"

namespace {

using vss_test::CallbackRecorder;
using vss_test::Handle;
using vesk_test::TempDir;
using vss_test::TestProvider;
namespace wire = video_scene_wire;

// The provider and the handle must use the same channel, since each channel has a socket of its
// own. A value inside the accepted range 0 to 255 is needed, or make_handle() gets no handle.
constexpr int kChannel = 3;

// Lets a payload be written inline as a braced list; `bytes({})` is the empty payload.
std::vector<std::uint8_t> bytes(std::initializer_list<std::uint8_t> list) { return list; }

// In one write: a callback that ends the subscription after the first may
// shut the connection before a second write.
void send_two_messages(int fd) {
  // The result is ten bytes, {1,0,0,0,1, 1,0,0,0,2}: each frame is a four-byte little-endian
  // length followed by its payload.
  auto stream = wire::make_frame(bytes({1}));
  const auto second = wire::make_frame(bytes({2}));
  stream.insert(stream.end(), second.begin(), second.end());
  vss_test::send_bytes(fd, stream);
}

// Handles are locals of the test body, so they are deleted before TearDown runs, and `recorder_`
// is destroyed only after TearDown. That order matters because the library holds a pointer to
// `recorder_` as its user data.
class SubscriberTest : public ::testing::Test {
 protected:
  // The runtime directory is a setting of the whole process, so each test sets it again before it
  // makes a provider or a handle.
  void SetUp() override { vss_test::use_runtime_dir(dir_.path()); }
  // A test that deletes its handle from a callback can get here while that callback is still
  // running on the library's thread. Without this wait `recorder_` could be destroyed underneath
  // it.
  void TearDown() override { EXPECT_TRUE(recorder_.wait_until_idle()); }

  // A handle with both properties and both callbacks of `recorder_`.
  Handle make_handle() {
    Handle s(video_scene_subscriber_create(kChannel, VIDEO_SCENE_SUBSCRIBER_FORMAT_SCENE, &recorder_));
    // EXPECT rather than ASSERT: an ASSERT macro returns void, which a function with a result
    // cannot do.
    EXPECT_NE(s, nullptr);
    EXPECT_EQ(video_scene_subscriber_set_velocity_enabled(s.get()), 0);
    EXPECT_EQ(video_scene_subscriber_set_bounding_box_enabled(s.get()), 0);
    EXPECT_EQ(CallbackRecorder::register_on(s.get()), 0);
    return s;
  }

  // Subscribes `s` while the provider accepts it on another thread.
  TestProvider::Subscriber subscribe(TestProvider& provider, video_scene_subscriber_t* s) {
    // Subscribing blocks until the provider answers the hello, so both ends must run at once. The
    // async policy forces a second thread; the default one may put the accept off until get(),
    // which comes only after the subscribe.
    auto accepted = std::async(std::launch::async, [&] { return provider.accept_subscriber(); });
    EXPECT_EQ(video_scene_subscriber_subscribe(s), 0);
    // get() rethrows what accept_subscriber() threw, such as its timeout. The result owns the
    // provider's end of the connection, so callers must keep it: dropping it hangs up on the
    // library and brings a disconnect callback.
    return accepted.get();
  }

  TempDir dir_;
  CallbackRecorder recorder_;
};

// One pair of arguments for create, and whether a handle must come back.
struct CreateCase {
  int channel;
  int format;
  bool made;
};

class CreateTest : public ::testing::TestWithParam<CreateCase> {};

TEST_P(CreateTest, AcceptsOnlyChannelsInRangeAndTheSceneFormat) {
  const CreateCase c = GetParam();
  // The user data is null in each case, so a refusal comes from the channel or the format alone. A
  // unique_ptr holding null never runs its deleter, so a refused create leaves nothing to delete.
  Handle s(video_scene_subscriber_create(c.channel, c.format, nullptr));
  EXPECT_EQ(s != nullptr, c.made);
}

// Takes both ends of the channel range and the first value beyond each, then the formats around 2.
// Each refused case has just one bad argument: 256 fails with a good format, and format 3 with a
// good channel.
INSTANTIATE_TEST_SUITE_P(Arguments, CreateTest,
                         ::testing::Values(CreateCase{0, 2, true}, CreateCase{255, 2, true},
                                           CreateCase{-1, 2, false}, CreateCase{256, 2, false},
                                           CreateCase{3, 1, false}, CreateCase{3, 3, false},
                                           CreateCase{3, 0, false}));

TEST(NullHandleTest, EveryCallRefusesIt) {
  EXPECT_EQ(video_scene_subscriber_set_velocity_enabled(nullptr), VIDEO_SCENE_SUBSCRIBER_EINVAL);
  EXPECT_EQ(video_scene_subscriber_set_bounding_box_enabled(nullptr), VIDEO_SCENE_SUBSCRIBER_EINVAL);
  // The callback is a real one, so the null handle is the only thing to refuse.
  EXPECT_EQ(video_scene_subscriber_set_on_message_arrived_callback(nullptr, &CallbackRecorder::on_message),
            VIDEO_SCENE_SUBSCRIBER_EINVAL);
  EXPECT_EQ(video_scene_subscriber_set_on_disconnect_callback(nullptr, &CallbackRecorder::on_disconnect),
            VIDEO_SCENE_SUBSCRIBER_EINVAL);
  EXPECT_EQ(video_scene_subscriber_subscribe(nullptr), VIDEO_SCENE_SUBSCRIBER_EINVAL);
  EXPECT_EQ(video_scene_subscriber_unsubscribe(nullptr), VIDEO_SCENE_SUBSCRIBER_EINVAL);
  EXPECT_EQ(video_scene_subscriber_delete(nullptr), VIDEO_SCENE_SUBSCRIBER_EINVAL);
}

// The other half of the check above: here the handle is good and only the callback is null.
TEST_F(SubscriberTest, NullCallbacksAreRefused) {
  Handle s(video_scene_subscriber_create(kChannel, 2, nullptr));
  EXPECT_EQ(video_scene_subscriber_set_on_message_arrived_callback(s.get(), nullptr),
            VIDEO_SCENE_SUBSCRIBER_EINVAL);
  EXPECT_EQ(video_scene_subscriber_set_on_disconnect_callback(s.get(), nullptr),
            VIDEO_SCENE_SUBSCRIBER_EINVAL);
}

TEST_F(SubscriberTest, NothingServingTheChannelIsNoProvider) {
  // The directory is new and empty, so the channel has no socket file at all.
  Handle s = make_handle();
  EXPECT_EQ(video_scene_subscriber_subscribe(s.get()), VIDEO_SCENE_SUBSCRIBER_ENOPROVIDER);
}

TEST_F(SubscriberTest, MissingRuntimeDirIsNoProvider) {
  // Replaces the directory chosen in SetUp, and does so before the handle exists, so the test
  // holds whether the library looks at it on create or on subscribe. The next test's SetUp sets it
  // again.
  vss_test::use_runtime_dir(dir_.path() + "/absent");
  Handle s = make_handle();
  EXPECT_EQ(video_scene_subscriber_subscribe(s.get()), VIDEO_SCENE_SUBSCRIBER_ENOPROVIDER);
}

TEST_F(SubscriberTest, SocketLeftBehindIsNoProvider) {
  { TestProvider gone(dir_.path(), kChannel); }  // its socket file stays, nothing listens
  Handle s = make_handle();
  // Unlike the empty directory, the path exists here. The kernel refuses a connection to a Unix
  // socket that nobody listens on, and that must be reported like a missing file.
  EXPECT_EQ(video_scene_subscriber_subscribe(s.get()), VIDEO_SCENE_SUBSCRIBER_ENOPROVIDER);
}

TEST_F(SubscriberTest, ProviderThatNeverAnswersTimesOutAfterAboutTwoSeconds) {
  // The kernel completes a connection to a listening Unix socket before anyone accepts it, so the
  // connect succeeds and the time is spent waiting for the answer.
  TestProvider silent(dir_.path(), kChannel);  // listens, never accepts
  Handle s = make_handle();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(video_scene_subscriber_subscribe(s.get()), VIDEO_SCENE_SUBSCRIBER_ETIMEDOUT);
  const auto waited = std::chrono::steady_clock::now() - start;
  // Half a second under the nominal two seconds, to leave slack. It shows that the library really
  // waited and did not fail at once.
  EXPECT_GE(waited, std::chrono::milliseconds(1500));
  // A watchdog, not a measure: the subscribe gave up rather than hung.
  EXPECT_LT(waited, std::chrono::seconds(60));
}

TEST_F(SubscriberTest, ProviderRefusingTheHelloIsNoProvider) {
  TestProvider provider(dir_.path(), kChannel);
  Handle s = make_handle();
  // The hello is correct and the answer is well formed but negative. That counts as no provider,
  // while a malformed answer, as in the next test, counts as a bad peer.
  auto accepted = std::async(std::launch::async, [&] {
    return provider.accept_subscriber(wire::AckStatus::kWrongChannel);
  });
  EXPECT_EQ(video_scene_subscriber_subscribe(s.get()), VIDEO_SCENE_SUBSCRIBER_ENOPROVIDER);
  // Brings up any exception from the accepting thread, which would otherwise be lost with the
  // future.
  accepted.get();
}

TEST_F(SubscriberTest, ProviderAnsweringNonsenseIsNotTrusted) {
  TestProvider provider(dir_.path(), kChannel);
  Handle s = make_handle();
  // Accepts by hand, because accept_subscriber() would send a proper acknowledgement.
  auto answered = std::async(std::launch::async, [&] {
    platform_common::UniqueFd fd(::accept4(provider.listen_fd(), nullptr, nullptr, SOCK_CLOEXEC));
    // Eight bytes, the same size as a real acknowledgement, so the length is right and only the
    // content can give it away.
    vss_test::send_frame(fd.get(), bytes({'n', 'o', 'p', 'e', 0, 0, 0, 0}));
    // The library has to hang up by itself: this end is still open while it waits for the end of
    // the stream.
    return vss_test::sees_end_of_stream(fd.get());
  });
  EXPECT_EQ(video_scene_subscriber_subscribe(s.get()), VIDEO_SCENE_SUBSCRIBER_EPEER);
  EXPECT_TRUE(answered.get());
}

TEST_F(SubscriberTest, HelloNamesTheChannelAndTheWantedProperties) {
  TestProvider provider(dir_.path(), kChannel);
  Handle s = make_handle();
  const auto subscriber = subscribe(provider, s.get());
  EXPECT_EQ(subscriber.hello.version, wire::kProtocolVersion);
  EXPECT_EQ(subscriber.hello.channel, kChannel);
  // make_handle() enabled both properties, so both bits must be set, which makes 3.
  EXPECT_EQ(subscriber.hello.flags, wire::kWantVelocity | wire::kWantBoundingBox);
}

TEST_F(SubscriberTest, MessagesArriveInOrderOnTheLibrarysThread) {
  TestProvider provider(dir_.path(), kChannel);
  Handle s = make_handle();
  const auto subscriber = subscribe(provider, s.get());
  // The empty payload in the middle is a frame of its header alone and must still give a callback.
  // The stream is 7 + 4 + 5 = 16 bytes long.
  const std::vector<std::vector<std::uint8_t>> sent = {bytes({1, 2, 3}), bytes({}), bytes({9})};
  // Sent in one piece: the frames arrive together and must still come apart.
  std::vector<std::uint8_t> stream;
  for (const auto& payload : sent) {
    const auto frame = wire::make_frame(payload);
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  vss_test::send_bytes(subscriber.fd.get(), stream);
  ASSERT_TRUE(recorder_.wait_for_messages(sent.size()));
  EXPECT_EQ(recorder_.messages(), sent);
  // The subscribing thread must never be borrowed for a callback.
  EXPECT_FALSE(recorder_.any_on_thread(std::this_thread::get_id()));
  EXPECT_EQ(recorder_.disconnects(), 0);
}

// The wanted properties travel in the hello, which has already been sent, so a later change could
// not reach the provider. It is refused rather than silently ignored.
TEST_F(SubscriberTest, SettersAndSubscribeAreRefusedWhileSubscribed) {
  TestProvider provider(dir_.path(), kChannel);
  Handle s = make_handle();
  const auto subscriber = subscribe(provider, s.get());
  EXPECT_EQ(video_scene_subscriber_set_velocity_enabled(s.get()), VIDEO_SCENE_SUBSCRIBER_ESTATE);
  EXPECT_EQ(video_scene_subscriber_set_bounding_box_enabled(s.get()), VIDEO_SCENE_SUBSCRIBER_ESTATE);
  EXPECT_EQ(CallbackRecorder::register_on(s.get()), VIDEO_SCENE_SUBSCRIBER_ESTATE);
  // Nobody accepts a second connection here, so a real attempt would run into the timeout; ESTATE
  // shows that the call is refused before that.
  EXPECT_EQ(video_scene_subscriber_subscribe(s.get()), VIDEO_SCENE_SUBSCRIBER_ESTATE);
}

// One way for a subscription to be lost, described by what the provider sends last.
struct LossCase {
  const char* name;
  std::vector<std::uint8_t> tail;  // sent after one good message, then closed
};

// Uses WithParamInterface because SubscriberTest already derives from ::testing::Test;
// TestWithParam would bring in that base a second time.
class LossTest : public SubscriberTest, public ::testing::WithParamInterface<LossCase> {};

TEST_P(LossTest, EndsTheSubscriptionWithExactlyOneDisconnect) {
  TestProvider provider(dir_.path(), kChannel);
  Handle s = make_handle();
  auto subscriber = subscribe(provider, s.get());
  // The good message shows that the subscription was live, and gives the later check something
  // that must survive the loss.
  vss_test::send_frame(subscriber.fd.get(), bytes({7}));
  vss_test::send_bytes(subscriber.fd.get(), GetParam().tail);
  ASSERT_TRUE(recorder_.wait_for_messages(1));
  // Hangs up. A cut header or payload becomes a loss only now; until then the library could still
  // be waiting for the rest.
  subscriber.fd.reset();
  ASSERT_TRUE(recorder_.wait_for_disconnects(1));
  // A lost subscription is still ended by unsubscribe, which waits for the
  // library's thread: whatever it would have called back has been called.
  EXPECT_EQ(video_scene_subscriber_unsubscribe(s.get()), 0);
  EXPECT_EQ(recorder_.disconnects(), 1);
  // Nothing from the tail may be delivered: the three bytes of the truncated payload must not show
  // up as a short message.
  EXPECT_EQ(recorder_.messages(), std::vector<std::vector<std::uint8_t>>{bytes({7})});
  // After which the handle subscribes again.
  const auto again = subscribe(provider, s.get());
  // Checked while `again` still holds the new connection open, so a second disconnect could only
  // be a late one from the old subscription.
  EXPECT_EQ(recorder_.disconnects(), 1);
}

// Four header bytes, lowest first, announcing one byte more than the cap, with no payload behind
// them. A length of 0x01000002 would come out as {2, 0, 0, 1}.
std::vector<std::uint8_t> oversized_header() {
  const std::uint32_t n = wire::kMaxFramePayload + 1;
  return {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
          static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
}

// The endings are a clean close between frames, two of four header bytes, three of ten announced
// payload bytes, and a length above the cap. The names become part of the test names, so they must
// be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Endings, LossTest,
    ::testing::Values(LossCase{"EndOfStream", {}}, LossCase{"PartialHeader", {5, 0}},
                      LossCase{"TruncatedPayload", {10, 0, 0, 0, 1, 2, 3}},
                      LossCase{"Oversized", oversized_header()}),
    [](const ::testing::TestParamInfo<LossCase>& info) { return std::string(info.param.name); });

// LossTest closes the connection in its oversized case too, which would end the subscription
// anyway. Here the provider's end stays open, so the disconnect can only come from the header.
TEST_F(SubscriberTest, OversizedFrameEndsTheSubscriptionWhileTheProviderStaysConnected) {
  TestProvider provider(dir_.path(), kChannel);
  Handle s = make_handle();
  auto subscriber = subscribe(provider, s.get());
  vss_test::send_bytes(subscriber.fd.get(), oversized_header());
  ASSERT_TRUE(recorder_.wait_for_disconnects(1));
  EXPECT_EQ(recorder_.message_count(), 0u);
}

// The last frame the cap lets through, beside the first it stops above.
TEST_F(SubscriberTest, AFrameAtTheCapIsDeliveredWhole) {
  TestProvider provider(dir_.path(), kChannel);
  Handle s = make_handle();
  auto subscriber = subscribe(provider, s.get());
  std::vector<std::uint8_t> payload(wire::kMaxFramePayload);
  // Since 7 is odd, the pattern runs through all 256 byte values before it repeats: 0, 7, 14 and
  // so on, with index 37 giving 259 - 256 = 3. Bytes lost or swapped within a run therefore show.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
  vss_test::send_frame(subscriber.fd.get(), payload);
  ASSERT_TRUE(recorder_.wait_for_messages(1));
  // Compares with == inside EXPECT_TRUE so that a failure prints one line and not two payloads of
  // the largest size.
  EXPECT_TRUE(recorder_.messages().front() == payload) << "the message differs from the frame";
  EXPECT_EQ(recorder_.disconnects(), 0);
}

TEST_F(SubscriberTest, UnsubscribeFromInsideTheMessageCallback) {
  TestProvider provider(dir_.path(), kChannel);
  Handle s = make_handle();
  // Runs on the library's thread, the very thread that an unsubscribe from elsewhere waits for, so
  // this call must not wait for it. It is set before subscribing because the recorder's mutex does
  // not cover it.
  recorder_.after_message = [&] { recorder_.put_status(video_scene_subscriber_unsubscribe(s.get())); };
  auto subscriber = subscribe(provider, s.get());
  send_two_messages(subscriber.fd.get());
  EXPECT_EQ(recorder_.wait_for_status(), std::optional<int>(0));
  EXPECT_TRUE(vss_test::sees_end_of_stream(subscriber.fd.get()));
  // The second message was already there when the first one's callback
  // returned; the next message seen must be one of a new subscription.
  recorder_.after_message = nullptr;
  ASSERT_TRUE(recorder_.wait_until_idle());
  const auto again = subscribe(provider, s.get());
  vss_test::send_frame(again.fd.get(), bytes({3}));
  // The count includes the first subscription's message. Had {2} slipped through, the list would
  // hold it between {1} and {3}.
  ASSERT_TRUE(recorder_.wait_for_messages(2));
  EXPECT_EQ(recorder_.messages(), (std::vector<std::vector<std::uint8_t>>{bytes({1}), bytes({3})}));
  EXPECT_EQ(recorder_.disconnects(), 0);
}

TEST_F(SubscriberTest, DeleteFromInsideTheMessageCallback) {
  TestProvider provider(dir_.path(), kChannel);
  // release() keeps Handle from deleting the subscriber a second time at the end of the test.
  video_scene_subscriber_t* s = make_handle().release();  // the callback deletes it
  recorder_.after_message = [&] { recorder_.put_status(video_scene_subscriber_delete(s)); };
  auto subscriber = subscribe(provider, s);
  send_two_messages(subscriber.fd.get());
  EXPECT_EQ(recorder_.wait_for_status(), std::optional<int>(0));
  EXPECT_TRUE(vss_test::sees_end_of_stream(subscriber.fd.get()));
  // Both frames came in one write, so the second was at hand when the handle was deleted, and it
  // must be dropped.
  EXPECT_EQ(recorder_.message_count(), 1u);
  EXPECT_EQ(recorder_.disconnects(), 0);
}

TEST_F(SubscriberTest, DeleteFromInsideTheDisconnectCallback) {
  TestProvider provider(dir_.path(), kChannel);
  video_scene_subscriber_t* s = make_handle().release();  // the callback deletes it
  recorder_.after_disconnect = [&] { recorder_.put_status(video_scene_subscriber_delete(s)); };
  auto subscriber = subscribe(provider, s);
  // Closing the provider's end is what makes the library call the disconnect callback.
  subscriber.fd.reset();
  EXPECT_EQ(recorder_.wait_for_status(), std::optional<int>(0));
  // Deleting from inside the disconnect callback must not report the same loss again.
  EXPECT_EQ(recorder_.disconnects(), 1);
}

TEST_F(SubscriberTest, NoCallbackRunsOrStartsOnceUnsubscribeReturned) {
  TestProvider provider(dir_.path(), kChannel);
  Handle s = make_handle();
  // Slows the callbacks down so that the flood outruns them and frames are still waiting when the
  // subscription ends.
  recorder_.after_message = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
  auto subscriber = subscribe(provider, s.get());
  // Sends until a write fails, which happens once the library has closed its end. The exception
  // must be caught here, because one that leaves a thread's function terminates the process.
  std::thread flood([&] {
    try {
      for (;;) vss_test::send_frame(subscriber.fd.get(), bytes({1, 2}));
    } catch (const std::exception&) {
      // the subscriber hung up
    }
  });
  // Not ASSERT: the unsubscribe below is what ends the flooding thread.
  EXPECT_TRUE(recorder_.wait_for_messages(5));
  EXPECT_EQ(video_scene_subscriber_unsubscribe(s.get()), 0);
  // Called from outside a callback, unsubscribe returns only after a running callback has
  // finished, so this must hold at once, with no waiting.
  EXPECT_FALSE(recorder_.in_callback());
  const std::size_t seen = recorder_.message_count();
  // The flood goes on until it sees the hang-up, while the library still
  // held frames it had read; the next message seen must be one of a new
  // subscription.
  flood.join();
  const auto again = subscribe(provider, s.get());
  vss_test::send_frame(again.fd.get(), bytes({3}));
  ASSERT_TRUE(recorder_.wait_for_messages(seen + 1));
  // With 9 messages seen before, there must now be exactly 10. The flood's payload {1, 2} differs
  // from {3}, so a leftover frame would show in the count or as the last message.
  EXPECT_EQ(recorder_.message_count(), seen + 1);
  EXPECT_EQ(recorder_.messages().back(), bytes({3}));
  EXPECT_EQ(recorder_.disconnects(), 0);
}

// Ending a subscription that never began is a success and not a state error, so callers may
// unsubscribe without keeping track.
TEST_F(SubscriberTest, UnsubscribeWithoutSubscriptionSucceeds) {
  Handle s = make_handle();
  EXPECT_EQ(video_scene_subscriber_unsubscribe(s.get()), 0);
}

// The count includes the "." and ".." entries and the descriptor opendir() itself uses. Those
// extras are the same on each call, so results are only good for comparing with one another.
std::size_t open_descriptors() {
  std::size_t count = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return 0;
  while (::readdir(dir) != nullptr) ++count;
  ::closedir(dir);
  return count;
}

TEST_F(SubscriberTest, RepeatedSubscriptionsLeaveNoDescriptorBehind) {
  TestProvider provider(dir_.path(), kChannel);
  // Taken after the provider is made, so that its listening socket is in both counts.
  const std::size_t before = open_descriptors();
  for (int i = 0; i < 20; ++i) {
    Handle s = make_handle();
    auto subscriber = subscribe(provider, s.get());
    // Even rounds unsubscribe before the delete and odd rounds delete while subscribed, so both
    // ways of ending are counted ten times.
    if (i % 2 == 0) {
      EXPECT_EQ(video_scene_subscriber_unsubscribe(s.get()), 0);
    }
    s.reset();
    EXPECT_TRUE(vss_test::sees_end_of_stream(subscriber.fd.get()));
  }
  // One descriptor left per subscription would make this 20 higher, well clear of a single one
  // opened along the way.
  EXPECT_EQ(open_descriptors(), before);
}

// Trust: places and peers that another user controls are refused.
// A provider served from a place the library must not trust: the
// subscription is refused as from an untrusted peer, before any hello.
struct UntrustedCase {
  // `serve` is a plain function pointer, which only lambdas without captures convert to; that is
  // why the directory and the provider are passed in.
  const char* label;
  bool needs_root;  // to make files of another user
  // Serves kChannel from `dir` (the runtime directory the test set) in the
  // untrusted way.
  void (*serve)(const std::string& dir, std::unique_ptr<TestProvider>& provider);
};

// GoogleTest finds this by argument lookup when it prints a parameter; otherwise it would dump the
// struct's bytes, pointers included.
void PrintTo(const UntrustedCase& c, std::ostream* out) { *out << c.label; }

// Used as both user and group id. It needs no account, as chown() and setuid() take bare numbers,
// but it must differ from the user running the tests.
constexpr uid_t kOtherUser = 65534;

class UntrustedPlaceTest : public SubscriberTest,
                           public ::testing::WithParamInterface<UntrustedCase> {};

TEST_P(UntrustedPlaceTest, IsRefused) {
  const UntrustedCase& c = GetParam();
  if (c.needs_root) {
    VESK_SKIP_UNLESS_ROOT("make files and peers of another user");
  }
  // Owned here and not in `serve`, so that the provider is still listening when the subscribe
  // looks for it.
  std::unique_ptr<TestProvider> provider;
  c.serve(dir_.path(), provider);
  // An ASSERT inside `serve` returns only from that lambda. Without this check a failed setup
  // would go on to the subscribe and blur the real cause.
  ASSERT_FALSE(HasFatalFailure());
  Handle s = make_handle();
  // Nobody accepts in this test, so a library that went on to wait for an answer would report a
  // timeout instead.
  EXPECT_EQ(video_scene_subscriber_subscribe(s.get()), VIDEO_SCENE_SUBSCRIBER_EPEER);
}

INSTANTIATE_TEST_SUITE_P(
    Places, UntrustedPlaceTest,
    ::testing::Values(
        UntrustedCase{"GroupWritableRuntimeDir", false,
                      [](const std::string& dir, std::unique_ptr<TestProvider>& provider) {
                        provider = std::make_unique<TestProvider>(dir, kChannel);
                        // Write permission on a directory lets the whole group remove the socket
                        // and put another in its place.
                        ASSERT_EQ(::chmod(dir.c_str(), 0770), 0);
                      }},
        UntrustedCase{"SymbolicLinkAsRuntimeDir", false,
                      [](const std::string& dir, std::unique_ptr<TestProvider>& provider) {
                        const std::string real = dir + "/real";
                        ASSERT_EQ(::mkdir(real.c_str(), 0700), 0);
                        // The real directory is served in the ordinary way; what is wrong is only
                        // that the library is pointed at it through a link.
                        provider = std::make_unique<TestProvider>(real, kChannel);
                        const std::string link = dir + "/link";
                        ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
                        vss_test::use_runtime_dir(link);
                      }},
        UntrustedCase{"SocketWritableByOthers", false,
                      [](const std::string& dir, std::unique_ptr<TestProvider>& provider) {
                        provider = std::make_unique<TestProvider>(dir, kChannel);
                        // Only the socket's own mode changes here; the directory is left as it
                        // was.
                        ASSERT_EQ(::chmod(provider->path().c_str(), 0666), 0);
                      }},
        UntrustedCase{"RuntimeDirOfAnotherUser", true,
                      [](const std::string& dir, std::unique_ptr<TestProvider>& provider) {
                        provider = std::make_unique<TestProvider>(dir, kChannel);
                        ASSERT_EQ(::chown(dir.c_str(), kOtherUser, kOtherUser), 0);
                      }},
        UntrustedCase{"SocketOfAnotherUser", true,
                      [](const std::string& dir, std::unique_ptr<TestProvider>& provider) {
                        provider = std::make_unique<TestProvider>(dir, kChannel);
                        // Only the file's owner changes: the process listening behind it is still
                        // this one.
                        ASSERT_EQ(::chown(provider->path().c_str(), kOtherUser, kOtherUser), 0);
                      }}),
    [](const ::testing::TestParamInfo<UntrustedCase>& info) { return info.param.label; });

TEST_F(SubscriberTest, PeerRunningAsAnotherUserIsNeverSubscribed) {
  VESK_SKIP_UNLESS_ROOT("make files and peers of another user");
  // The socket is bound as this user, but the peer credentials are those of
  // whoever listens: a child that drops to another user first.
  const std::string path = wire::channel_socket_path(dir_.path(), kChannel);
  platform_common::UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  socklen_t length = 0;
  ASSERT_TRUE(wire::make_socket_address(path, address, length));
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), length), 0);
  // Gives the file the same mode a TestProvider has, so the refusal can only be about who is
  // listening.
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  // The child reports through this pipe that it is listening. Without it the subscribe could come
  // first and find a bound socket with no listener, which is ENOPROVIDER and not the result
  // wanted.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const platform_common::UniqueFd ready_read(ready[0]);
  platform_common::UniqueFd ready_write(ready[1]);
  const auto ack = wire::make_frame(wire::encode_ack(wire::Ack{}));
  vesk_test::ForkedChild peer([&] {
    // The group goes first, because after setuid() the process no longer has the right to change
    // it. listen() comes last, so that the recorded credentials are the new ones.
    if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0 || ::listen(listener.get(), 4) != 0) {
      return 1;
    }
    const char byte = 'r';
    if (::write(ready_write.get(), &byte, 1) != 1) return 1;
    // Accepts and answers like a provider would; only its identity is wrong.
    const int fd = ::accept(listener.get(), nullptr, nullptr);
    if (fd >= 0 && ::write(fd, ack.data(), ack.size()) < 0) return 1;
    for (;;) ::pause();
  });
  // Drops this process's copy of the write end. If the child then exits early, the read below gets
  // 0 at end of file and fails the test instead of blocking for good.
  ready_write.reset();
  char byte = 0;
  ASSERT_EQ(::read(ready_read.get(), &byte, 1), 1);
  Handle s = make_handle();
  EXPECT_EQ(video_scene_subscriber_subscribe(s.get()), VIDEO_SCENE_SUBSCRIBER_EPEER);
}

}  // namespace
