// A test-only framework side of the event port: the executable that links
// firing_observer.cpp gets its own Pelorin::EventPort::fire, which triggers
// the port as the framework does and then, still on the firing thread, runs
// the observer a test has set. What the observer sees is what the framework
// would find at the moment the event reaches it, whatever the timing.
#ifndef VESK_TESTS_FIRING_OBSERVER_H
#define VESK_TESTS_FIRING_OBSERVER_H

#include <functional>

#include "pelorin/pelorin.h"

namespace vesk::testing {

// Runs `observer` at every later firing of any event port; an empty one
// stops observing.
void observe_firings(std::function<void(Pelorin::EventPort& port)> observer);

}  // namespace vesk::testing

#endif  // VESK_TESTS_FIRING_OBSERVER_H
