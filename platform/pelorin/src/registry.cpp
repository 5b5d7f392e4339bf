/*
 * Keeps block factories by name in a vector, searched linearly, so that names come back in
 * registration order.
 */
#include <string>
#include <utility>
#include <vector>

#include "pelorin/host.h"
#include "pelorin/pelorin.h"

namespace Pelorin {

IRegistry::~IRegistry() = default;

Registry::Registry() = default;

Registry::~Registry() = default;

void Registry::register_factory(const std::string& name, BlockFactory factory) {
  for (auto& entry : factories_) {
    if (entry.first == name) {
      // Replacing in place keeps the name's original position.
      entry.second = std::move(factory);
      return;
    }
  }
  factories_.emplace_back(name, std::move(factory));
}

// The pointer refers into factories_, so registering a new name may invalidate it when the vector
// grows.
const BlockFactory* Registry::find(const std::string& name) const {
  for (const auto& entry : factories_) {
    if (entry.first == name) return &entry.second;
  }
  return nullptr;
}

std::vector<std::string> Registry::names() const {
  std::vector<std::string> result;
  result.reserve(factories_.size());
  for (const auto& entry : factories_) result.push_back(entry.first);
  return result;
}

}  // namespace Pelorin
