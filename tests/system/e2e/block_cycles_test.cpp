// Blocks of the real plug-in made and destroyed a hundred times in this
// process, half of them connected to a live service and half still retrying
// on a channel nobody serves: afterwards the process holds no more file
// descriptors, threads or heap than before.
#include <dirent.h>
#include <dlfcn.h>
#include <malloc.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "call_trace.h"
#include "pelorin/host.h"
#include "pelorin/pelorin.h"
#include "programs.h"
#include "vesk_test/eventually.h"
#include "vesk_test/log_capture.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VESK_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VESK_OWN_ALLOCATOR 1
#endif
#endif

namespace vesk_system {
namespace {

constexpr int kServedChannel = 8;
constexpr int kUnservedChannel = 9;
constexpr int kCyclesEachWay = 50;
// Blocks that retry live and are destroyed in groups: each destruction may
// wait for its task's one-second sleep, and a group's sleeps run side by
// side.
constexpr int kRetryingGroup = 10;

std::size_t entries_in(const char* directory) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory), ::closedir);
  if (!dir) throw std::runtime_error(std::string("cannot list ") + directory);
  std::size_t count = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (entry->d_name[0] != '.') ++count;
  }
  return count;
}

struct Footprint {
  std::size_t descriptors;  // the listing's own descriptor included, every time
  std::size_t threads;
  // At most where it started: the count taken then may include a thread
  // that was still ending (the emulator's, a library reader of a block just
  // gone), never one that the blocks left behind.
  bool at_most(const Footprint& start) const {
    return descriptors <= start.descriptors && threads <= start.threads;
  }
};

Footprint footprint() { return {entries_in("/proc/self/fd"), entries_in("/proc/self/task")}; }

std::size_t heap_in_use() {
#if defined(__GLIBC__) && !defined(VESK_OWN_ALLOCATOR)
  return mallinfo2().uordblks;
#else
  return 0;
#endif
}

// The plug-in as the framework loads it: dlopen, lib_register_cpp with a
// registry of the framework's, blocks from the registered factory.
class LoadedPlugin {
 public:
  LoadedPlugin() : library_(::dlopen(plugin_path().c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (!library_) throw std::runtime_error(std::string("dlopen: ") + ::dlerror());
    using Register = int (*)(Pelorin::IRegistry*);
    auto register_blocks = reinterpret_cast<Register>(::dlsym(library_.get(), "lib_register_cpp"));
    if (register_blocks == nullptr) throw std::runtime_error("no lib_register_cpp");
    if (register_blocks(&registry_) != 0) throw std::runtime_error("lib_register_cpp failed");
    factory_ = registry_.find("VeskBlock");
    if (factory_ == nullptr) throw std::runtime_error("no VeskBlock registered");
  }

  std::unique_ptr<Pelorin::Block> make_block(int channel) const {
    Pelorin::BlockConfiguration configuration;
    Pelorin::set_value(configuration, "width", "640");
    Pelorin::set_value(configuration, "height", "480");
    Pelorin::set_value(configuration, "channel_num", std::to_string(channel));
    Pelorin::set_value(configuration, "debug_box", "false");
    return (*factory_)("block", configuration, Pelorin::InitTools{});
  }

 private:
  struct Closer {
    void operator()(void* handle) const noexcept { ::dlclose(handle); }
  };
  // Before the registry: the factory's code lives in the library.
  std::unique_ptr<void, Closer> library_;
  Pelorin::Registry registry_;
  const Pelorin::BlockFactory* factory_ = nullptr;
};

class BlockCyclesTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef __GLIBC__
    // One arena, so that the heap figure covers every thread's allocations.
    mallopt(M_ARENA_MAX, 1);
#endif
    // Read by the subscriber library when it first needs them; set before
    // any thread of the test exists.
    ::setenv("VIDEO_SCENE_RUNTIME_DIR", dir.path().c_str(), 1);
    ::setenv("VIDEO_SCENE_SUBSCRIBER_TRACE", dir.file("trace").c_str(), 1);
    service = std::make_unique<SceneService>(dir, kServedChannel,
                                             std::vector<std::string>{"--objects", "8", "--rate", "200"});
    plugin = std::make_unique<LoadedPlugin>();
  }

  std::size_t attempts_on(int channel, bool subscribed) const {
    std::size_t count = 0;
    for (const auto& call : calls_named(read_call_trace(dir.file("trace")), "subscribe", channel)) {
      count += (call.status == 0) == subscribed ? 1 : 0;
    }
    return count;
  }

  void connected_cycle() {
    const std::size_t before = attempts_on(kServedChannel, true);
    auto block = plugin->make_block(kServedChannel);
    ASSERT_TRUE(vesk_test::eventually([&] { return attempts_on(kServedChannel, true) > before; }));
    // A scene arrives while it lives: its handler fires the scene event.
    ASSERT_TRUE(vesk_test::eventually([&] {
      for (Pelorin::EventPort* port : Pelorin::event_ports(*block)) {
        if (Pelorin::latch(*port)) return true;
      }
      return false;
    }));
  }

  void retrying_group() {
    const std::size_t before = attempts_on(kUnservedChannel, false);
    std::vector<std::unique_ptr<Pelorin::Block>> blocks;
    for (int i = 0; i < kRetryingGroup; ++i) blocks.push_back(plugin->make_block(kUnservedChannel));
    ASSERT_TRUE(vesk_test::eventually([&] { return attempts_on(kUnservedChannel, false) >= before + kRetryingGroup; }));
    // One thread each: a destruction waits for its task's sleep, and one
    // after the other each task would start its next attempt meanwhile.
    std::vector<std::thread> destroyers;
    for (auto& block : blocks) destroyers.emplace_back([&block] { block.reset(); });
    for (auto& destroyer : destroyers) destroyer.join();
  }

  TempDir dir;
  std::unique_ptr<SceneService> service;
  vesk_test::LogCapture log;
  std::unique_ptr<LoadedPlugin> plugin;
};

TEST_F(BlockCyclesTest, HundredBlocksMadeAndDestroyedLeaveNothingBehind) {
  // A first round of each kind loads what stays loaded: the trace file, the
  // library's lazily made state, the C++ runtime's own.
  connected_cycle();
  retrying_group();
  ASSERT_FALSE(HasFatalFailure());
  const Footprint before = footprint();
  const std::size_t heap_before = heap_in_use();

  for (int i = 0; i < kCyclesEachWay; ++i) {
    connected_cycle();
    ASSERT_FALSE(HasFatalFailure()) << "connected cycle " << i;
  }
  for (int i = 0; i < kCyclesEachWay / kRetryingGroup; ++i) {
    retrying_group();
    ASSERT_FALSE(HasFatalFailure()) << "retrying group " << i;
  }

  // The library's reader threads may take a moment to end after the
  // destructor returned.
  EXPECT_TRUE(vesk_test::eventually([&] { return footprint().at_most(before); }))
      << "descriptors " << before.descriptors << " -> " << footprint().descriptors << ", threads "
      << before.threads << " -> " << footprint().threads;
#if defined(__GLIBC__) && !defined(VESK_OWN_ALLOCATOR)
  // Caches of the allocator come and go; a leak of a few hundred bytes a
  // cycle does not hide under this.
  constexpr std::size_t kHeapSlack = 16 * 1024;
  const std::size_t heap_after = heap_in_use();
  EXPECT_LE(heap_after, heap_before + kHeapSlack) << "heap grew from " << heap_before << " to " << heap_after;
#else
  // The sanitizer's leak check at the end of the run covers the heap.
  (void)heap_before;
#endif
  EXPECT_TRUE(log.texts().empty()) << log.texts().front();
}

}  // namespace
}  // namespace vesk_system
