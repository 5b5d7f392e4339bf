// The connection task's transitions, one case per row of the table at the top
// of scene/connection.cpp, each driven on purpose: a launcher whose threads
// wait at gates the test opens, the fake library's hooks and the task's pause
// after connect() put every loss report at the one point where it is meant to
// land. Each case gives the whole trace of what happened, in order: the tasks
// started, run and returned, the subscriber calls with their handles, the
// losses reported, the sleeps, and the task's state where it was looked at.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/fake_subscriber.h"
#include "scene/callbacks.h"
#include "scene/connection_seams.h"
#include "support/test_support.h"
#include "vesk_test/eventually.h"
#include "vesk_test/log_capture.h"

namespace vesk {
namespace {

using ::testing::ElementsAreArray;

fake::SubscriberLibrary& library() { return fake::SubscriberLibrary::instance(); }

// Starts each task on a thread of its own, as the block's launcher does, with
// two gates per task: one before its body runs, and one after the body has
// returned, before the thread ends. A gate is open unless the test holds it.
// Each task's start, run and return go into the record of calls.
class GatedTasks {
 public:
  static GatedTasks* current;

  static std::future<void> launch(void (*body)(VeskBlock*), VeskBlock* block) {
    GatedTasks& self = *current;
    int task;
    {
      std::lock_guard<std::mutex> lock(self.mutex);
      task = ++self.launches;
      self.subject = block;
    }
    library().note("launch " + std::to_string(task));
    return std::async(std::launch::async, [&self, task, body, block] {
      const std::string name = "task " + std::to_string(task);
      self.pass(self.held_starts, task);
      self.enter();
      library().note(name + " runs");
      body(block);
      // Counted out before the note, which the test may wait for to start
      // the next task.
      self.leave();
      library().note(name + " returns");
      self.pass(self.held_tails, task);
    });
  }

  void hold_start(int task) { change([&] { held_starts.insert(task); }); }
  void hold_tail(int task) { change([&] { held_tails.insert(task); }); }
  void open_start(int task) { change([&] { held_starts.erase(task); }); }
  void open_tail(int task) { change([&] { held_tails.erase(task); }); }
  void open_all() {
    change([&] {
      held_starts.clear();
      held_tails.clear();
    });
  }
  // The block the last task was started for; set before its thread runs.
  VeskBlock* block() {
    std::lock_guard<std::mutex> lock(mutex);
    return subject;
  }
  // The most task bodies that ever ran at once.
  int most_running() {
    std::lock_guard<std::mutex> lock(mutex);
    return most;
  }

 private:
  void change(const std::function<void()>& edit) {
    std::lock_guard<std::mutex> lock(mutex);
    edit();
    changed.notify_all();
  }
  // kPatience: a watchdog, reached only when the test never opens the gate.
  void pass(const std::set<int>& held, int task) {
    std::unique_lock<std::mutex> lock(mutex);
    if (!changed.wait_for(lock, vesk_test::kPatience, [&] { return held.count(task) == 0; })) {
      ADD_FAILURE() << "task " << task << " waited at a gate the test never opened";
    }
  }
  void enter() {
    std::lock_guard<std::mutex> lock(mutex);
    most = std::max(most, ++running);
  }
  void leave() {
    std::lock_guard<std::mutex> lock(mutex);
    --running;
  }

  // Guards the fields below between the tasks' threads and the test.
  std::mutex mutex;
  std::condition_variable changed;
  std::set<int> held_starts;
  std::set<int> held_tails;
  VeskBlock* subject = nullptr;
  int launches = 0;
  int running = 0;
  int most = 0;
};
GatedTasks* GatedTasks::current = nullptr;

void note_state() {
  library().note(std::string("state ") +
                 VeskBlockTestPeer::task_state(*GatedTasks::current->block()));
}

// The pause between attempts: noted with the state it is taken in, and over
// at once.
unsigned noted_sleep(unsigned seconds) {
  library().note("sleep " + std::to_string(seconds));
  note_state();
  return 0;
}

// What the task does after connect() returned: set before the block exists,
// run by its tasks, one after another.
std::function<void()> after_connect;
void run_after_connect() {
  if (after_connect) after_connect();
}

class TransitionTest;

struct Transition {
  const char* name;
  // The row of the table: from, event, to.
  const char* from;
  const char* event;
  const char* to;
  std::function<void(TransitionTest&)> drive;
  std::vector<std::string> trace;
  std::vector<std::string> logs;
};

void PrintTo(const Transition& row, std::ostream* out) {
  *out << row.from << " --" << row.event << "--> " << row.to;
}

class TransitionTest : public ::testing::TestWithParam<Transition> {
 public:
  void make_block() { block = std::make_unique<VeskBlock>("vesk", block_config()); }
  video_scene_subscriber_t* live() {
    return VeskBlockTestPeer::subscriber(*GatedTasks::current->block());
  }
  // The library reports the loss of a subscribed handle.
  void lose(video_scene_subscriber_t* handle) {
    library().note("loss", handle);
    EXPECT_TRUE(library().deliver_disconnect(handle)) << "no disconnect callback to call";
  }
  void lose_and_look(video_scene_subscriber_t* handle) {
    lose(handle);
    note_state();
  }
  // A loss report that names no handle of this block's own: a late or a
  // repeated one, from one of the library's threads.
  void report_loss() {
    library().note("loss");
    on_disconnect(GatedTasks::current->block());
  }
  void wait_for(const std::string& event) {
    ASSERT_TRUE(library().wait_for_count(event, 1)) << "never happened: " << event;
  }
  // Runs `action` the first time `call` is about to return, with its handle.
  void on_first(const std::string& call,
                std::function<void(video_scene_subscriber_t*)> action) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    library().on_call(call, [done, action](video_scene_subscriber_t* handle) {
      if (!done->exchange(true)) action(handle);
    });
  }
  // Runs `action` the first time connect() has returned; before make_block().
  void on_first_return(std::function<void()> action) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    after_connect = [done, action] {
      if (!done->exchange(true)) action();
    };
  }
  // Destroys the block on a thread of its own, returning once the stop is
  // requested (the destructor's first step).
  void destroy_in_background() {
    library().note("destroy");
    VeskBlock* raw = block.get();
    destroyer = std::thread([this] { block.reset(); });
    ASSERT_TRUE(vesk_test::eventually([&] { return VeskBlockTestPeer::stop_requested(*raw); }));
  }
  void finish() {
    if (destroyer.joinable()) {
      destroyer.join();
    } else if (block) {
      library().note("destroy");
      block.reset();
    }
  }
  // The record of calls and notes, the handles named h1, h2... in the order
  // they were made; the calls that only configure a handle left out.
  std::vector<std::string> trace() {
    std::map<video_scene_subscriber_t*, std::string> names;
    std::vector<std::string> lines;
    for (const fake::SubscriberCall& call : library().calls()) {
      if (call.name.rfind("set_", 0) == 0) continue;
      std::string line = call.name;
      if (call.handle != nullptr) {
        if (call.name == "create") {
          names.emplace(call.handle, "h" + std::to_string(names.size() + 1));
        }
        auto name = names.find(call.handle);
        line += " " + (name == names.end() ? std::string("unmade") : name->second);
      }
      lines.push_back(line);
    }
    return lines;
  }

  GatedTasks tasks;

 protected:
  void SetUp() override {
    library().reset();
    GatedTasks::current = &tasks;
    after_connect = nullptr;
    connection_seams::launch_task = &GatedTasks::launch;
    connection_seams::sleep_seconds = &noted_sleep;
    connection_seams::connect_returned = &run_after_connect;
  }
  void TearDown() override {
    tasks.open_all();
    finish();
    connection_seams::launch_task = &connection_seams::launch_thread;
    connection_seams::sleep_seconds = &connection_seams::real_sleep;
    connection_seams::connect_returned = &connection_seams::no_pause;
    after_connect = nullptr;
    library().reset();
  }

  vesk_test::LogCapture log;
  std::unique_ptr<VeskBlock> block;
  std::thread destroyer;
};

TEST_P(TransitionTest, TraceFollowsTheRow) {
  const Transition& row = GetParam();
  row.drive(*this);
  if (HasFatalFailure()) return;
  finish();
  EXPECT_THAT(trace(), ElementsAreArray(row.trace));
  EXPECT_EQ(tasks.most_running(), 1) << "two task bodies ran at once";
  for (const fake::SubscriberCall& call : library().calls()) {
    if (call.name == "create" && call.handle != nullptr) {
      EXPECT_EQ(library().deletes_of(call.handle), 1);
    }
  }
  EXPECT_EQ(library().live_handles(), 0);
  EXPECT_THAT(log.texts(), ElementsAreArray(row.logs));
}

// A subscription made and closed when the block goes, as most rows end.
const std::vector<std::string> kSecondHandleClosed = {
    "create h2", "subscribe h2", "task 1 returns", "destroy", "unsubscribe h2", "delete h2"};

// The first subscription lost while its attempt finishes, and deleted.
const std::vector<std::string> kFirstHandleLost = {
    "launch 1", "task 1 runs", "create h1", "subscribe h1", "loss h1", "state attempt_lost",
    "delete h1"};

// The first subscription lost once its task is idle: a second task deletes
// it and subscribes again.
const std::vector<std::string> kLostWhileIdle = {
    "launch 1", "task 1 runs", "create h1", "subscribe h1", "task 1 returns", "loss h1",
    "launch 2", "state between_attempts", "task 2 runs", "delete h1", "create h2",
    "subscribe h2", "task 2 returns", "destroy", "unsubscribe h2", "delete h2"};

std::vector<std::string> then(std::vector<std::string> first, const std::vector<std::string>& rest) {
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

const Transition kTransitions[] = {
    {"StartWhileIdle", "idle", "start_connect_task()", "between_attempts",
     [](TransitionTest& t) {
       t.tasks.hold_start(1);
       t.make_block();
       note_state();
       t.tasks.open_start(1);
       t.wait_for("task 1 returns");
     },
     {"launch 1", "state between_attempts", "task 1 runs", "create h1", "subscribe h1",
      "task 1 returns", "destroy", "unsubscribe h1", "delete h1"},
     {}},

    {"BeginThenSubscribed", "between_attempts", "begin_attempt(), then end_attempt(subscribed)",
     "attempting, then idle",
     [](TransitionTest& t) {
       t.on_first("create", [](video_scene_subscriber_t*) { note_state(); });
       t.make_block();
       t.wait_for("task 1 returns");
       note_state();
     },
     {"launch 1", "task 1 runs", "create h1", "state attempting", "subscribe h1",
      "task 1 returns", "state idle", "destroy", "unsubscribe h1", "delete h1"},
     {}},

    {"BeginSeesTheStop", "between_attempts", "begin_attempt(), stop requested", "idle",
     [](TransitionTest& t) {
       t.tasks.hold_start(1);
       t.make_block();
       t.destroy_in_background();
       t.tasks.open_start(1);
     },
     {"launch 1", "destroy", "task 1 runs", "task 1 returns"},
     {}},

    {"AttemptFailed", "attempting", "end_attempt(failed)", "between_attempts",
     [](TransitionTest& t) {
       library().script("subscribe", {3});
       t.make_block();
       t.wait_for("task 1 returns");
     },
     then({"launch 1", "task 1 runs", "create h1", "subscribe h1", "delete h1", "sleep 1",
           "state between_attempts"},
          kSecondHandleClosed),
     {}},

    // A loss reported while an attempt runs, and the attempt's subscribe then
    // fails: the attempt's own handle goes, and the next follows a second on.
    {"LostThenFailed", "attempt_lost", "end_attempt(failed)", "between_attempts",
     [](TransitionTest& t) {
       library().script("subscribe", {3});
       t.on_first("subscribe", [&t](video_scene_subscriber_t*) {
         t.report_loss();
         note_state();
       });
       t.make_block();
       t.wait_for("task 1 returns");
     },
     then({"launch 1", "task 1 runs", "create h1", "subscribe h1", "loss",
           "state attempt_lost", "delete h1", "sleep 1", "state between_attempts"},
          kSecondHandleClosed),
     {}},

    {"GaveUp", "attempting", "end_attempt(gave_up)", "idle",
     [](TransitionTest& t) {
       library().script("create", {-1});
       t.make_block();
       t.wait_for("task 1 returns");
       note_state();
     },
     {"launch 1", "task 1 runs", "create", "task 1 returns", "state idle", "destroy"},
     {"Could not create subscriber\n"}},

    // A loss reported while an attempt that then gives up runs: the task ends
    // all the same, and the next loss starts a new one.
    {"LostThenGaveUp", "attempt_lost", "end_attempt(gave_up)", "idle",
     [](TransitionTest& t) {
       library().script("create", {-1});
       t.on_first("create", [&t](video_scene_subscriber_t*) {
         t.report_loss();
         note_state();
       });
       t.make_block();
       t.wait_for("task 1 returns");
       note_state();
       t.report_loss();
       t.wait_for("task 2 returns");
     },
     {"launch 1", "task 1 runs", "create", "loss", "state attempt_lost", "task 1 returns",
      "state idle", "loss", "launch 2", "task 2 runs", "create h1", "subscribe h1",
      "task 2 returns", "destroy", "unsubscribe h1", "delete h1"},
     {"Could not create subscriber\n"}},

    // Lost after subscribe, before connect() stored the handle: the attempt
    // deletes it and tries again at once.
    {"LostBeforeTheStore", "attempt_lost", "end_attempt(subscribed)", "between_attempts",
     [](TransitionTest& t) {
       t.on_first("subscribe",
                  [&t](video_scene_subscriber_t* handle) { t.lose_and_look(handle); });
       t.make_block();
       t.wait_for("task 1 returns");
     },
     then(kFirstHandleLost, kSecondHandleClosed),
     {}},

    // Lost after connect() stored the handle, before end_attempt: the loss
    // drops it, the next attempt deletes it.
    {"LostAfterTheStore", "attempt_lost", "end_attempt(subscribed)", "between_attempts",
     [](TransitionTest& t) {
       t.on_first_return([&t] { t.lose_and_look(t.live()); });
       t.make_block();
       t.wait_for("task 1 returns");
     },
     then(kFirstHandleLost, kSecondHandleClosed),
     {}},

    // A second loss report while attempt_lost, the one that drops the handle
    // just stored: the state stays, and the attempt still starts over.
    {"SecondLossWhileLost", "attempt_lost", "handle_disconnect()", "attempt_lost",
     [](TransitionTest& t) {
       t.on_first("subscribe", [&t](video_scene_subscriber_t*) { t.report_loss(); });
       t.on_first_return([&t] { t.lose_and_look(t.live()); });
       t.make_block();
       t.wait_for("task 1 returns");
     },
     then({"launch 1", "task 1 runs", "create h1", "subscribe h1", "loss", "loss h1",
           "state attempt_lost", "delete h1"},
          kSecondHandleClosed),
     {}},

    {"LossWhileIdle", "idle", "handle_disconnect()", "between_attempts",
     [](TransitionTest& t) {
       t.make_block();
       t.wait_for("task 1 returns");
       t.tasks.hold_start(2);
       t.lose_and_look(t.live());
       t.tasks.open_start(2);
       t.wait_for("task 2 returns");
     },
     kLostWhileIdle,
     {}},

    // A loss while the block stops with the task idle: no task is started,
    // and the stop deletes the dropped handle without unsubscribing it.
    {"LossWhileStoppingIdle", "idle", "handle_disconnect(), stop requested", "idle",
     [](TransitionTest& t) {
       t.tasks.hold_tail(1);
       t.make_block();
       t.wait_for("task 1 returns");
       video_scene_subscriber_t* first = t.live();
       t.destroy_in_background();
       t.lose(first);
       note_state();
       t.tasks.open_tail(1);
     },
     {"launch 1", "task 1 runs", "create h1", "subscribe h1", "task 1 returns", "destroy",
      "loss h1", "state idle", "delete h1"},
     {}},

    // begin_attempt sees the stop while it holds a dropped handle: it deletes
    // the handle on the task's thread, and makes no attempt.
    {"BeginSeesTheStopHoldingADroppedHandle", "between_attempts",
     "begin_attempt(), stop requested", "idle",
     [](TransitionTest& t) {
       t.make_block();
       t.wait_for("task 1 returns");
       t.tasks.hold_start(2);
       t.lose(t.live());
       t.destroy_in_background();
       t.tasks.open_start(2);
     },
     {"launch 1", "task 1 runs", "create h1", "subscribe h1", "task 1 returns", "loss h1",
      "launch 2", "destroy", "task 2 runs", "delete h1", "task 2 returns"},
     {}},

    // A loss after the task set idle, before its thread returned: a new task
    // starts, once the old thread is gone.
    {"LossBeforeTheThreadReturned", "idle", "handle_disconnect(), thread not yet returned",
     "between_attempts",
     [](TransitionTest& t) {
       t.tasks.hold_tail(1);
       t.make_block();
       t.wait_for("task 1 returns");
       t.tasks.hold_start(2);
       video_scene_subscriber_t* first = t.live();
       std::thread reporter([&t, first] { t.lose(first); });
       // The report waits, holding the task's lock, for the old thread.
       const bool started = library().wait_for_count("launch 2", 1);
       t.tasks.open_tail(1);
       reporter.join();
       ASSERT_TRUE(started) << "the loss started no task";
       note_state();
       t.tasks.open_start(2);
       t.wait_for("task 2 returns");
     },
     kLostWhileIdle,
     {}},
};

INSTANTIATE_TEST_SUITE_P(Table, TransitionTest, ::testing::ValuesIn(kTransitions),
                         [](const ::testing::TestParamInfo<Transition>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vesk
