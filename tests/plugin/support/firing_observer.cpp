#include "support/firing_observer.h"

#include <mutex>
#include <utility>

#include "pelorin/host.h"

namespace vesk::testing {
namespace {

// Guards `current` between the test setting it and any firing thread.
std::mutex mutex;
std::function<void(Pelorin::EventPort&)> current;

}  // namespace

void observe_firings(std::function<void(Pelorin::EventPort& port)> observer) {
  std::lock_guard<std::mutex> lock(mutex);
  current = std::move(observer);
}

}  // namespace vesk::testing

// Takes the place of the framework's definition for the code linked into this
// executable.
void Pelorin::EventPort::fire() {
  mark_pending(*this);
  std::function<void(Pelorin::EventPort&)> observer;
  {
    std::lock_guard<std::mutex> lock(vesk::testing::mutex);
    observer = vesk::testing::current;
  }
  if (observer) observer(*this);
}
