// A framework header written from the interface description alone, by
// someone who never saw include/pelorin/pelorin.h: names by reference, the
// port's name before its fields, other private members, another name for the
// in-port's own operation, and, with PELORIN_ADD_PORT_TEMPLATES, templates for
// add_inport and add_outport. The plug-in's source must compile against it
// unchanged; nothing is linked or run with it.
#ifndef PELORIN_PELORIN_H
#define PELORIN_PELORIN_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

extern "C" void logger(int level, const char* format, ...);

namespace Pelorin {

class Datatype {
 public:
  explicit Datatype(const std::string& path);

 private:
  const char* path_;
  std::size_t length_;
};

class BlockConfiguration {
 public:
  BlockConfiguration();
  // The values sit behind an untyped pointer, so copying and destruction are declared rather than
  // left to the compiler, whose version would copy the pointer alone.
  BlockConfiguration(const BlockConfiguration& other);
  BlockConfiguration& operator=(const BlockConfiguration& other);
  ~BlockConfiguration();
  std::int32_t getInt(const std::string& key) const;
  bool getBool(const std::string& key) const;

 private:
  void* values_;
};

// Reaches a factory as its third argument; the factory made by register_block ignores it.
class InitTools {
 public:
  int reserved = 0;
};

class Port {
 public:
  explicit Port(const std::string& name);
  virtual ~Port();
  virtual bool is_triggered() const;
  virtual void reset(bool triggered);

  std::string name;
  // A block publishes by writing these fields directly: value_ptr is aimed at the value and this
  // flag is raised. The defaults mean that nothing is published yet.
  bool updated = false;
  void* value_ptr = nullptr;
};

class EventPort : public Port {
 public:
  explicit EventPort(const std::string& name);
  void fire();
};

class InPortProvider : public Port {
 public:
  explicit InPortProvider(const std::string& name);
  // Still pure in InPortInternal, so that class cannot be created on its own. InPort<T> supplies
  // the body, which lets a plug-in that uses InPort<T> compile without knowing this name.
  virtual void value_arrived() = 0;
};

class InPortInternal : public InPortProvider {
 public:
  InPortInternal(const std::string& name, Datatype datatype, bool flag);
  ~InPortInternal() override;

 private:
  void* datatype_;
};

class OutPortInternal : public Port {
 public:
  OutPortInternal(const std::string& name, Datatype datatype);
  ~OutPortInternal() override;

 private:
  void* datatype_;
};

template <typename T>
class InPort : public InPortInternal {
 public:
  InPort(const std::string& name, Datatype datatype, bool flag)
      : InPortInternal(name, datatype, flag) {}
  void value_arrived() override {}
};

template <typename T>
class OutPort : public OutPortInternal {
 public:
  OutPort(const std::string& name, Datatype datatype)
      : OutPortInternal(name, datatype) {}
  // The constructor gives this no initial value. A T without initialisers of its own, such as int,
  // is indeterminate until the block writes it.
  T value;
};

class Block {
 public:
  // The name comes by const reference, so a block that passes std::move(name) still compiles, but
  // nothing can be moved out of it.
  Block(const std::string& name, const BlockConfiguration& configuration);
  virtual ~Block();
  virtual void setup(const BlockConfiguration& configuration);
  virtual void override_config(const BlockConfiguration& configuration);
  virtual void start();
  virtual void stop();
  virtual std::string get_name() const;
  virtual void set_name(const std::string& name);
  virtual bool process();
  virtual void reconfigure(const BlockConfiguration& previous,
                           const BlockConfiguration& next);

 protected:
  EventPort* make_eventport(const std::string& name);
#if defined(PELORIN_ADD_PORT_TEMPLATES)
  // Hands the port back as its own type P, so a caller's static_cast to P* changes nothing. In the
  // other branch the same cast goes down from the base class.
  template <typename P>
  P* add_inport(std::unique_ptr<P> port) {
    // Taken before the move, which leaves port empty; ownership then goes to the block and the
    // caller keeps a plain pointer.
    P* raw = port.get();
    keep_inport(std::unique_ptr<InPortProvider>(std::move(port)));
    return raw;
  }
  template <typename P>
  P* add_outport(std::unique_ptr<P> port) {
    P* raw = port.get();
    keep_outport(std::unique_ptr<OutPortInternal>(std::move(port)));
    return raw;
  }

 private:
  void keep_inport(std::unique_ptr<InPortProvider> port);
  void keep_outport(std::unique_ptr<OutPortInternal> port);
#else
  // The result is only the base, so a block that needs its port's value must cast it to the type
  // it handed over.
  InPortProvider* add_inport(std::unique_ptr<InPortProvider> port);
  OutPortInternal* add_outport(std::unique_ptr<OutPortInternal> port);
#endif

 private:
  std::string name_;
  void* ports_;
};

using BlockFactory = std::function<std::unique_ptr<Block>(
    std::string name, const BlockConfiguration& configuration,
    const InitTools& tools)>;

class IRegistry {
 public:
  virtual bool register_factory(const std::string& name,
                                const BlockFactory& factory) = 0;
  virtual ~IRegistry();

  // T must derive publicly from Block and be constructible from a name and a configuration. The
  // lambda captures nothing, so the factory does not depend on this call's variables.
  template <typename T>
  void register_block(std::string name) {
    register_factory(name, [](std::string block_name,
                              const BlockConfiguration& configuration,
                              const InitTools&) -> std::unique_ptr<Block> {
      return std::unique_ptr<Block>(new T(block_name, configuration));
    });
  }
};

}  // namespace Pelorin

#endif  // PELORIN_PELORIN_H
