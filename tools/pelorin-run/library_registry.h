// The registry as each block library sees it while its lib_register_cpp
// runs: registrations go to the graph's registry, each type remembered with
// the library that registered it, so that a type a second library (or the
// same one again) registers is refused naming both, where the registry
// alone would let the later factory silently replace the earlier one.
#ifndef PELORIN_RUN_LIBRARY_REGISTRY_H
#define PELORIN_RUN_LIBRARY_REGISTRY_H

#include <map>
#include <optional>
#include <string>

#include "pelorin/host.h"
#include "pelorin/pelorin.h"

namespace pelorin_run {

// The libraries of a graph by type: one per registered type.
class TypeOwners {
 public:
  // Where `type` came from, if it was registered.
  std::optional<std::string> owner(const std::string& type) const;
  void add(const std::string& type, const std::string& library) { owners_[type] = library; }

 private:
  std::map<std::string, std::string> owners_;
};

class LibraryRegistry final : public Pelorin::IRegistry {
 public:
  // `library` names the library in messages ("plugins[1] (lib.so)").
  LibraryRegistry(Pelorin::Registry& registry, TypeOwners& owners, std::string library)
      : registry_(registry), owners_(owners), library_(std::move(library)) {}

  // Kept in the registry unless the type has an owner already; the first
  // such conflict is kept for conflict().
  void register_factory(const std::string& name, Pelorin::BlockFactory factory) override;

  // The first type registered twice, as a message naming both libraries.
  const std::optional<std::string>& conflict() const { return conflict_; }

 private:
  Pelorin::Registry& registry_;
  TypeOwners& owners_;
  std::string library_;
  std::optional<std::string> conflict_;
};

}  // namespace pelorin_run

#endif  // PELORIN_RUN_LIBRARY_REGISTRY_H
