// The connection task's two platform calls and its one pause, as the block
// makes them outside tests.
#include "scene/connection_seams.h"

#include <unistd.h>

namespace vesk::connection_seams {

unsigned real_sleep(unsigned seconds) { return ::sleep(seconds); }

std::future<void> launch_thread(void (*body)(VeskBlock*), VeskBlock* block) {
  return std::async(std::launch::async, body, block);
}

void no_pause() {}

std::atomic<Sleeper> sleep_seconds{&real_sleep};
std::atomic<Launcher> launch_task{&launch_thread};
std::atomic<Pause> connect_returned{&no_pause};

}  // namespace vesk::connection_seams
