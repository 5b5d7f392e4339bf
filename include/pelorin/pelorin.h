// The Pelorin block framework as a block library sees it: the registry, the
// block base, configuration, ports, datatypes, the event port and `logger`.
//
// The plug-in is compiled against this header only; at run time the
// framework's libpelorin-shared.so provides the definitions.
#ifndef PELORIN_PELORIN_H
#define PELORIN_PELORIN_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#if defined(__GNUC__)
#define PELORIN_API __attribute__((visibility("default")))
#else
#define PELORIN_API
#endif

extern "C" {
// printf-style; one record per call. The result carries no meaning.
PELORIN_API void logger(int level, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
}

namespace Pelorin {

class Block;
// The framework's own: the wake-up of a block's loop, and its reach into the
// private members below. A block library never uses either.
class TriggerSignal;
class HostAccess;

// A datatype path such as "/prefix/well-known.s/string_type".
class PELORIN_API Datatype {
 public:
  explicit Datatype(std::string path);

 private:
  friend class HostAccess;
  std::string path_;
};

// Text values by key. Readers throw std::invalid_argument naming the key when
// it is missing or its value does not parse.
class PELORIN_API BlockConfiguration {
 public:
  BlockConfiguration() = default;
  BlockConfiguration(const BlockConfiguration&) = default;
  BlockConfiguration& operator=(const BlockConfiguration&) = default;
  BlockConfiguration(BlockConfiguration&&) = default;
  BlockConfiguration& operator=(BlockConfiguration&&) = default;

  // Decimal signed 32-bit integer.
  std::int32_t getInt(const std::string& key) const;
  // "true" or "false".
  bool getBool(const std::string& key) const;

 private:
  friend class HostAccess;
  std::map<std::string, std::string> values_;
};

// What the framework hands to factories besides the configuration.
class PELORIN_API InitTools {};

class PELORIN_API Port {
 public:
  explicit Port(std::string name);
  virtual ~Port();
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;

  // Whether the port was triggered for the processing call under way.
  virtual bool is_triggered() const;
  virtual void reset(bool triggered);

  // Out-port: set by a publication, cleared by the framework once read.
  bool updated = false;
  // Out-port: its own value once published. In-port: the received value.
  void* value_ptr = nullptr;

 private:
  friend class HostAccess;
  std::string name_;
  // Written by any thread that triggers the port; consumed on the
  // framework's thread.
  std::atomic<bool> pending_{false};
  // Framework thread only.
  bool triggered_ = false;
  TriggerSignal* signal_ = nullptr;
};

// Made by Block::make_eventport and owned by the framework. `fire` may be
// called from any thread, also while the framework's thread tests the port.
class PELORIN_API EventPort : public Port {
 public:
  explicit EventPort(std::string name);
  ~EventPort() override;
  void fire();
};

class PELORIN_API InPortProvider : public Port {
 public:
  explicit InPortProvider(std::string name);
  ~InPortProvider() override;
  // Called by the framework after it has delivered a value.
  virtual void on_receive() = 0;
};

class PELORIN_API InPortInternal : public InPortProvider {
 public:
  // `queued`: the framework keeps each value for a processing call of its own.
  InPortInternal(std::string name, Datatype datatype, bool queued);
  ~InPortInternal() override;

 private:
  friend class HostAccess;
  Datatype datatype_;
  bool queued_;
};

class PELORIN_API OutPortInternal : public Port {
 public:
  OutPortInternal(std::string name, Datatype datatype);
  ~OutPortInternal() override;

 private:
  friend class HostAccess;
  Datatype datatype_;
};

template <typename T>
class InPort : public InPortInternal {
 public:
  InPort(std::string name, Datatype datatype, bool queued)
      : InPortInternal(std::move(name), std::move(datatype), queued) {}
  void on_receive() override {}
};

template <typename T>
class OutPort : public OutPortInternal {
 public:
  OutPort(std::string name, Datatype datatype)
      : OutPortInternal(std::move(name), std::move(datatype)) {}
  T value;
};

class PELORIN_API Block {
 public:
  Block(std::string name, const BlockConfiguration& configuration);
  virtual ~Block();
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  virtual void setup(const BlockConfiguration& configuration);
  virtual void override_config(const BlockConfiguration& configuration);
  virtual void start();
  virtual void stop();
  virtual std::string get_name() const;
  virtual void set_name(const std::string& name);
  // The processing hook, called on the framework's thread after a port of
  // the block was triggered.
  virtual bool process();
  virtual void reconfigure(const BlockConfiguration& previous,
                           const BlockConfiguration& next);

 protected:
  EventPort* make_eventport(const std::string& name);

  // The framework owns the port from here on; the result is the same port,
  // for the block to use as long as the base lives.
  InPortProvider* add_inport(std::unique_ptr<InPortProvider> port);
  OutPortInternal* add_outport(std::unique_ptr<OutPortInternal> port);

 private:
  friend class HostAccess;
  std::string name_;
  BlockConfiguration configuration_;
  std::unique_ptr<TriggerSignal> signal_;
  // Owning storage first, so that the plain views below never outlive it.
  std::vector<std::unique_ptr<Port>> owned_ports_;
  std::vector<EventPort*> event_ports_;
  std::vector<InPortProvider*> in_ports_;
  std::vector<OutPortInternal*> out_ports_;
};

using BlockFactory = std::function<std::unique_ptr<Block>(
    std::string name, const BlockConfiguration& configuration,
    const InitTools& tools)>;

class PELORIN_API IRegistry {
 public:
  virtual void register_factory(const std::string& name,
                                BlockFactory factory) = 0;
  virtual ~IRegistry();

  template <typename T>
  void register_block(std::string name) {
    BlockFactory factory = [](std::string block_name,
                              const BlockConfiguration& configuration,
                              const InitTools&) -> std::unique_ptr<Block> {
      BlockConfiguration own_copy(configuration);
      return std::unique_ptr<Block>(new T(std::move(block_name), own_copy));
    };
    register_factory(name, std::move(factory));
  }
};

}  // namespace Pelorin

#endif  // PELORIN_PELORIN_H
