// The framework's own side of libpelorin-shared: what a host program (and a
// test standing in for one) uses to load factories, make blocks and see the
// log. Block libraries never include this header.
#ifndef PELORIN_HOST_H
#define PELORIN_HOST_H

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pelorin/pelorin.h"

namespace Pelorin {

// Wakes the framework's loop of one block. Any thread may notify.
class PELORIN_API TriggerSignal {
 public:
  TriggerSignal();
  ~TriggerSignal();
  TriggerSignal(const TriggerSignal&) = delete;
  TriggerSignal& operator=(const TriggerSignal&) = delete;

  void notify();
  // Waits until notify() was called since the last wait returned, or until
  // `timeout_ms` passed (negative: no limit). True when notified.
  bool wait_for(int timeout_ms);
  // Whether a thread is inside wait_for, asleep until a notification or its
  // timeout: a notification from now on wakes it rather than being kept.
  // For tests that must reach that case on purpose.
  bool waiting() const;
  // From now on every notification also notifies `next`, and one not yet
  // consumed here is passed on at once: a host that waits for several
  // blocks waits on one signal. `next` must outlive every later notify().
  void forward_to(TriggerSignal* next);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The framework's reach into the members that pelorin.h keeps private: a
// block library sees only what the camera's framework declares, the host
// reads and drives the rest through the functions below.
class HostAccess {
 public:
  static const std::string& path(const Datatype& datatype) { return datatype.path_; }
  static std::map<std::string, std::string>& values(BlockConfiguration& configuration) {
    return configuration.values_;
  }
  static const std::map<std::string, std::string>& values(
      const BlockConfiguration& configuration) {
    return configuration.values_;
  }
  static const std::string& name(const Port& port) { return port.name_; }
  static std::atomic<bool>& pending(Port& port) { return port.pending_; }
  static bool& triggered(Port& port) { return port.triggered_; }
  static TriggerSignal*& signal(Port& port) { return port.signal_; }
  static const Datatype& datatype(const InPortInternal& port) { return port.datatype_; }
  static bool queued(const InPortInternal& port) { return port.queued_; }
  static const Datatype& datatype(const OutPortInternal& port) { return port.datatype_; }
  static const BlockConfiguration& configuration(const Block& block) {
    return block.configuration_;
  }
  static TriggerSignal& trigger_signal(Block& block) { return *block.signal_; }
  static const std::vector<EventPort*>& event_ports(const Block& block) {
    return block.event_ports_;
  }
  static const std::vector<InPortProvider*>& in_ports(const Block& block) {
    return block.in_ports_;
  }
  static const std::vector<OutPortInternal*>& out_ports(const Block& block) {
    return block.out_ports_;
  }
  static const std::vector<std::unique_ptr<Port>>& owned_ports(const Block& block) {
    return block.owned_ports_;
  }
};

// Configuration: the framework fills it from the graph.
inline void set_value(BlockConfiguration& configuration, const std::string& key,
                      const std::string& value) {
  HostAccess::values(configuration)[key] = value;
}
inline const std::map<std::string, std::string>& values(
    const BlockConfiguration& configuration) {
  return HostAccess::values(configuration);
}

// Ports: their names and datatype paths as the block made them.
inline const std::string& port_name(const Port& port) { return HostAccess::name(port); }
inline const std::string& datatype_path(const InPortInternal& port) {
  return HostAccess::path(HostAccess::datatype(port));
}
inline const std::string& datatype_path(const OutPortInternal& port) {
  return HostAccess::path(HostAccess::datatype(port));
}
inline bool is_queued(const InPortInternal& port) { return HostAccess::queued(port); }

// Triggers. `mark_pending` may be called from any thread; `latch` moves a
// pending trigger into the current call, so a trigger that arrives while the
// processing hook runs is kept for the next call. `attach` names the signal
// that `mark_pending` wakes.
inline void mark_pending(Port& port) {
  HostAccess::pending(port).store(true, std::memory_order_release);
  if (TriggerSignal* signal = HostAccess::signal(port)) signal->notify();
}
inline bool latch(Port& port) {
  // Taking the pending flag and clearing it in one step: a trigger that comes
  // after this point stays pending for the next call.
  bool& triggered = HostAccess::triggered(port);
  triggered = HostAccess::pending(port).exchange(false, std::memory_order_acq_rel);
  return triggered;
}
inline void attach(Port& port, TriggerSignal* signal) { HostAccess::signal(port) = signal; }

// Blocks: what the framework made them with and the ports they registered,
// in the order of registration.
inline const BlockConfiguration& configuration(const Block& block) {
  return HostAccess::configuration(block);
}
inline TriggerSignal& trigger_signal(Block& block) { return HostAccess::trigger_signal(block); }
inline const std::vector<EventPort*>& event_ports(const Block& block) {
  return HostAccess::event_ports(block);
}
inline const std::vector<InPortProvider*>& in_ports(const Block& block) {
  return HostAccess::in_ports(block);
}
inline const std::vector<OutPortInternal*>& out_ports(const Block& block) {
  return HostAccess::out_ports(block);
}
// Every port of the block, of all three kinds, in the order it made them.
inline const std::vector<std::unique_ptr<Port>>& ports_in_order(const Block& block) {
  return HostAccess::owned_ports(block);
}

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
// sink, so that a sink that only watches passes each record on unchanged:
// given the text the sink was called with, every byte of the message,
// those after a NUL byte included.
PELORIN_API void write_log_record(int level, const char* text) noexcept;
PELORIN_API void set_log_format(LogFormat format);
// The format records are written in: the host's choice, else the
// environment's, else text. Hosts use it to write their own notes alike.
PELORIN_API LogFormat log_format();

}  // namespace Pelorin

#endif  // PELORIN_HOST_H
