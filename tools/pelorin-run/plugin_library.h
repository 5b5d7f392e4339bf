// A block library opened with dlopen, closed when this object goes. Whatever
// the library made (factories, blocks) must be gone by then.
#ifndef PELORIN_RUN_PLUGIN_LIBRARY_H
#define PELORIN_RUN_PLUGIN_LIBRARY_H

#include <memory>
#include <stdexcept>
#include <string>

#include "pelorin/pelorin.h"

namespace pelorin_run {

using RegisterFunction = int (*)(Pelorin::IRegistry*);

// The library cannot be used; what() says why.
class PluginLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PluginLibrary {
 public:
  // Throws PluginLoadError when the file does not load or lacks
  // lib_register_cpp.
  explicit PluginLibrary(const std::string& path);

  RegisterFunction register_function() const { return register_; }

 private:
  struct Closer {
    void operator()(void* handle) const noexcept;
  };
  std::unique_ptr<void, Closer> handle_;
  RegisterFunction register_ = nullptr;
};

}  // namespace pelorin_run

#endif  // PELORIN_RUN_PLUGIN_LIBRARY_H
