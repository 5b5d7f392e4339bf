#include <memory>
#include <string>
#include <utility>

#include "pelorin/host.h"
#include "pelorin/pelorin.h"

namespace Pelorin {

Block::Block(std::string name, const BlockConfiguration& configuration)
    : name_(std::move(name)),
      configuration_(configuration),
      signal_(std::make_unique<TriggerSignal>()) {}

Block::~Block() {
  // The views go first so that nothing refers to a destroyed port, then the
  // ports in the reverse order of their making; the signal they notify
  // outlives them.
  event_ports_.clear();
  in_ports_.clear();
  out_ports_.clear();
  while (!owned_ports_.empty()) owned_ports_.pop_back();
}

void Block::setup(const BlockConfiguration&) {}
void Block::override_config(const BlockConfiguration&) {}
void Block::start() {}
void Block::stop() {}
std::string Block::get_name() const { return name_; }
void Block::set_name(const std::string& name) { name_ = name; }
bool Block::process() { return true; }
void Block::reconfigure(const BlockConfiguration&, const BlockConfiguration&) {}

EventPort* Block::make_eventport(const std::string& name) {
  auto port = std::make_unique<EventPort>(name);
  EventPort* raw = port.get();
  attach(*port, signal_.get());
  // Room in both lists first, so that the two insertions below cannot fail
  // half way and leave a port owned but unseen.
  event_ports_.reserve(event_ports_.size() + 1);
  owned_ports_.push_back(std::move(port));
  event_ports_.push_back(raw);
  return raw;
}

InPortProvider* Block::add_inport(std::unique_ptr<InPortProvider> port) {
  InPortProvider* raw = port.get();
  attach(*port, signal_.get());
  in_ports_.reserve(in_ports_.size() + 1);
  owned_ports_.push_back(std::move(port));
  in_ports_.push_back(raw);
  return raw;
}

OutPortInternal* Block::add_outport(std::unique_ptr<OutPortInternal> port) {
  OutPortInternal* raw = port.get();
  attach(*port, signal_.get());
  out_ports_.reserve(out_ports_.size() + 1);
  owned_ports_.push_back(std::move(port));
  out_ports_.push_back(raw);
  return raw;
}

}  // namespace Pelorin
