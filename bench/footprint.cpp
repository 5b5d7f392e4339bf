// What one block holds: the heap bytes it keeps with a 4096-object scene
// taken and published, and the threads it owns while it retries and once it
// is connected (the bench subscriber library has no threads of its own).
// The heap bytes are the usable sizes of the blocks glibc hands out; with its
// default settings a block of 128 KiB or more is mapped on its own and
// counted in whole pages, or served from the heap once an earlier mapped
// block was freed. The program fixes the threshold above every block it
// makes, so that each is counted at its size asked for rounded to glibc's
// 16 bytes, and says so.
#include <dirent.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "pelorin/host.h"
#include "scene/callbacks.h"
#include "support/alloc_counter.h"
#include "support/bench_scenes.h"
#include "support/block_peer.h"
#include "support/stub_subscriber.h"

namespace {

// Each thread of the process has one entry in this directory; the entries that start with a dot
// are the directory itself and its parent. The main thread is counted too, so only differences
// between two calls say something about a block. A directory that can't be opened gives 0.
int thread_count() {
  int count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] != '.') ++count;
    }
    closedir(tasks);
  }
  return count;
}

void discard_log(void*, int, const char*, const char*) {}

std::unique_ptr<vesk::VeskBlock> make_block() {
  Pelorin::BlockConfiguration config;
  Pelorin::set_value(config, "width", "640");
  Pelorin::set_value(config, "height", "480");
  Pelorin::set_value(config, "channel_num", "1");
  Pelorin::set_value(config, "debug_box", "false");
  return std::make_unique<vesk::VeskBlock>("vesk", config);
}

void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }

}  // namespace

int main() {
  using vesk_bench::SubscriberAnswer;
  Pelorin::set_log_sink(&discard_log, nullptr);
  constexpr int kMapThreshold = 512 * 1024;  // the most a 32-bit glibc takes
  if (mallopt(M_MMAP_THRESHOLD, kMapThreshold) != 1) {
    std::fprintf(stderr, "vesk_footprint: glibc refused M_MMAP_THRESHOLD %d\n", kMapThreshold);
    return 1;
  }

  constexpr std::size_t kObjects = 4096;
  vesk_bench::SceneMessage message(kObjects);
  const std::int64_t before = vesk_bench::live_heap_bytes();
  {
    auto block = vesk_bench::make_quiet_block();
    const std::int64_t constructed = vesk_bench::live_heap_bytes();
    vesk::on_message_arrived(message.as_message(), block.get());
    Pelorin::EventPort& event = *Pelorin::event_ports(*block).at(0);
    Pelorin::mark_pending(event);
    Pelorin::latch(event);
    block->process();
    event.reset(false);
    const std::int64_t held = vesk_bench::live_heap_bytes();
    std::printf("heap held by one block: %lld bytes after construction, %lld bytes with "
                "%zu objects taken and published (usable sizes, glibc's M_MMAP_THRESHOLD "
                "at %d bytes)\n",
                static_cast<long long>(constructed - before),
                static_cast<long long>(held - before), kObjects, kMapThreshold);
  }

  const int baseline = thread_count();
  const struct {
    SubscriberAnswer answer;
    const char* what;
  } cases[] = {{SubscriberAnswer::refuse, "retrying (subscribe refused)"},
               {SubscriberAnswer::accept, "connected"},
               {SubscriberAnswer::no_subscriber, "given up (no subscriber)"}};
  for (const auto& c : cases) {
    vesk_bench::set_subscriber_answer(c.answer);
    auto block = make_block();
    settle();
    std::printf("threads the block owns, %s: %d\n", c.what, thread_count() - baseline);
    block.reset();
    std::printf("threads left after its destruction: %d\n", thread_count() - baseline);
  }
  return 0;
}
