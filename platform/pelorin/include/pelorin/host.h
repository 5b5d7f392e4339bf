// The framework's own side of libpelorin-shared: what a host program (and a
// test standing in for one) uses to load factories, make blocks and see the
// log. Block libraries never include this header.
#ifndef PELORIN_HOST_H
#define PELORIN_HOST_H

#include <string>
#include <vector>

#include "pelorin/pelorin.h"

namespace Pelorin {

// Keeps its own copy of every registered name and factory. A second
// registration under a name replaces the first.
class PELORIN_API Registry final : public IRegistry {
 public:
  Registry();
  ~Registry() override;
  void register_factory(const std::string& name, BlockFactory factory) override;

  // Null when nothing is registered under `name`.
  const BlockFactory* find(const std::string& name) const;
  // In the order of first registration.
  std::vector<std::string> names() const;

 private:
  std::vector<std::pair<std::string, BlockFactory>> factories_;
};

enum class LogFormat { text, json };

// Where `logger` records go. Without a sink they go to standard error in the
// chosen format (text unless PELORIN_LOG_FORMAT=json is in the environment).
// The sink sees the level, the format as given and the formatted text; it is
// called without any lock of the framework's, from any thread.
using LogSink = void (*)(void* context, int level, const char* format,
                         const char* text);
PELORIN_API void set_log_sink(LogSink sink, void* context);
// Writes one record of `text` to standard error as `logger` does without a
// sink, so that a sink that only watches passes each record on unchanged.
PELORIN_API void write_log_record(int level, const char* text) noexcept;
PELORIN_API void set_log_format(LogFormat format);
// The format records are written in: the host's choice, else the
// environment's, else text. Hosts use it to write their own notes alike.
PELORIN_API LogFormat log_format();

}  // namespace Pelorin

#endif  // PELORIN_HOST_H
