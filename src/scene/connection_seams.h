// The two platform calls of the connection task, replaceable by tests: the
// one-second pause between attempts, and the start of the task's thread; and
// one point of the task's own, where a test can step in between an attempt
// and the record of its end.
#ifndef VESK_SCENE_CONNECTION_SEAMS_H
#define VESK_SCENE_CONNECTION_SEAMS_H

#include <atomic>
#include <future>

namespace vesk {

class VeskBlock;

namespace connection_seams {

using Sleeper = unsigned (*)(unsigned seconds);
// Runs body(block) on a new thread at once; throws std::system_error when no
// thread can be created.
using Launcher = std::future<void> (*)(void (*body)(VeskBlock*), VeskBlock* block);
// Called on the task's thread each time connect() has returned, before the
// attempt's end is recorded: after a success, the handle is stored and no
// lock is held. Outside tests it does nothing.
using Pause = void (*)();

unsigned real_sleep(unsigned seconds);
std::future<void> launch_thread(void (*body)(VeskBlock*), VeskBlock* block);
void no_pause();

// Each holds the one function its call goes through; tests swap them while no
// block exists, tasks read them at any time.
extern std::atomic<Sleeper> sleep_seconds;
extern std::atomic<Launcher> launch_task;
extern std::atomic<Pause> connect_returned;

}  // namespace connection_seams
}  // namespace vesk

#endif  // VESK_SCENE_CONNECTION_SEAMS_H
