#include "library_registry.h"

#include <utility>

namespace pelorin_run {

std::optional<std::string> TypeOwners::owner(const std::string& type) const {
  const auto found = owners_.find(type);
  if (found == owners_.end()) return std::nullopt;
  return found->second;
}

void LibraryRegistry::register_factory(const std::string& name, Pelorin::BlockFactory factory) {
  // No exception: it would have to pass through the library's own frames.
  if (const auto earlier = owners_.owner(name)) {
    if (!conflict_) {
      conflict_ = "block type \"" + name + "\" is registered by both " + *earlier + " and " +
                  library_;
    }
    return;
  }
  owners_.add(name, library_);
  registry_.register_factory(name, std::move(factory));
}

}  // namespace pelorin_run
