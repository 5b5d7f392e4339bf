// Watches the framework's log records for what the host's silence note can
// tell: the block giving up connecting, and scene messages it dropped. Every
// record is still written as without the watch.
#ifndef PELORIN_RUN_LOG_WATCH_H
#define PELORIN_RUN_LOG_WATCH_H

#include <cstdint>
#include <mutex>
#include <string>

namespace pelorin_run {

struct LogFacts {
  // Records "Could not create subscriber" so far.
  std::uint64_t gave_up = 0;
  // Records of a scene message dropped whole, and the last of them.
  std::uint64_t dropped = 0;
  std::string last_dropped;
};

class LogWatch {
 public:
  // Takes the framework's log sink; it must outlive every thread that logs.
  LogWatch();
  // Gives the sink back.
  ~LogWatch();
  LogWatch(const LogWatch&) = delete;
  LogWatch& operator=(const LogWatch&) = delete;

  LogFacts facts() const;

 private:
  static void on_record(void* context, int level, const char* format, const char* text);
  void note(const char* text);

  // Guards `facts_`: records come from the plug-in's threads, the loop reads.
  mutable std::mutex mutex_;
  LogFacts facts_;
};

}  // namespace pelorin_run

#endif  // PELORIN_RUN_LOG_WATCH_H
