#include "log_watch.h"

#include <cstring>

#include "pelorin/host.h"

namespace pelorin_run {
namespace {

bool starts_with(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The block's records for a message it dropped whole. Records of an object
// without a velocity or a box are not among them: the scene is still
// published, without that object.
bool is_dropped_message(const char* text) {
  for (const char* prefix : {"Received bad scene data", "Failed to get frac",
                             "Failed to get timestamp", "Dropped a scene message"}) {
    if (starts_with(text, prefix)) return true;
  }
  return false;
}

}  // namespace

LogWatch::LogWatch() { Pelorin::set_log_sink(&LogWatch::on_record, this); }

LogWatch::~LogWatch() { Pelorin::set_log_sink(nullptr, nullptr); }

LogFacts LogWatch::facts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return facts_;
}

void LogWatch::on_record(void* context, int level, const char* /*format*/,
                         const char* text) {
  static_cast<LogWatch*>(context)->note(text);
  Pelorin::write_log_record(level, text);
}

void LogWatch::note(const char* text) {
  const bool gave_up = starts_with(text, "Could not create subscriber");
  const bool dropped = is_dropped_message(text);
  if (!gave_up && !dropped) return;
  try {
    std::lock_guard<std::mutex> lock(mutex_);
    if (gave_up) ++facts_.gave_up;
    if (dropped) {
      ++facts_.dropped;
      facts_.last_dropped = text;
      while (!facts_.last_dropped.empty() && facts_.last_dropped.back() == '\n') {
        facts_.last_dropped.pop_back();
      }
    }
  } catch (...) {
    // Out of memory: the note loses a detail, the record is still written.
  }
}

}  // namespace pelorin_run
