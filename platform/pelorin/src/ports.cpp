/*
 * Gives ports their names, datatypes and trigger state. A trigger first becomes pending, and a
 * block sees it through is_triggered only once latch has moved it into triggered_.
 */
#include <string>
#include <utility>

#include "pelorin/host.h"
#include "pelorin/pelorin.h"

namespace Pelorin {

Port::Port(std::string name) : name_(std::move(name)) {}

Port::~Port() = default;

bool Port::is_triggered() const { return triggered_; }

// Changes only the latched flag; a trigger still pending survives and shows at the next latch.
void Port::reset(bool triggered) { triggered_ = triggered; }

EventPort::EventPort(std::string name) : Port(std::move(name)) {}

EventPort::~EventPort() = default;

// Also wakes the signal attached to the port, if there is one.
void EventPort::fire() { mark_pending(*this); }

InPortProvider::InPortProvider(std::string name) : Port(std::move(name)) {}

InPortProvider::~InPortProvider() = default;

InPortInternal::InPortInternal(std::string name, Datatype datatype, bool queued)
    : InPortProvider(std::move(name)),
      datatype_(std::move(datatype)),
      queued_(queued) {}

InPortInternal::~InPortInternal() = default;

OutPortInternal::OutPortInternal(std::string name, Datatype datatype)
    : Port(std::move(name)), datatype_(std::move(datatype)) {}

OutPortInternal::~OutPortInternal() = default;

}  // namespace Pelorin
