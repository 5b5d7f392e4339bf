#include "support/test_support.h"

namespace vesk {

LogCapture::LogCapture() { Pelorin::set_log_sink(&LogCapture::sink, this); }

LogCapture::~LogCapture() { Pelorin::set_log_sink(nullptr, nullptr); }

void LogCapture::sink(void* context, int level, const char* format, const char* text) {
  auto* self = static_cast<LogCapture*>(context);
  std::lock_guard<std::mutex> lock(self->mutex);
  self->captured.push_back({level, format, text});
}

std::vector<LogRecord> LogCapture::records() const {
  std::lock_guard<std::mutex> lock(mutex);
  return captured;
}

std::vector<std::string> LogCapture::texts() const {
  std::vector<std::string> result;
  for (const LogRecord& record : records()) result.push_back(record.text);
  return result;
}

void LogCapture::clear() {
  std::lock_guard<std::mutex> lock(mutex);
  captured.clear();
}

Pelorin::BlockConfiguration block_config(int width, int height, int channel,
                                         bool debug_box) {
  Pelorin::BlockConfiguration config;
  config.set("width", std::to_string(width));
  config.set("height", std::to_string(height));
  config.set("channel_num", std::to_string(channel));
  config.set("debug_box", debug_box ? "true" : "false");
  return config;
}

bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace vesk
