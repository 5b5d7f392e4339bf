#include "plugin_library.h"

#include <dlfcn.h>

#include <string>

#include "library_check/elf_check.h"

namespace pelorin_run {

void PluginLibrary::Closer::operator()(void* handle) const noexcept {
  ::dlclose(handle);
}

PluginLibrary::PluginLibrary(const std::string& path) {
  // A bare file name would make dlopen search the library path and load
  // some other file of that name; the user means the file they named.
  const std::string where =
      path.find('/') == std::string::npos ? "./" + path : path;
  // A cut library would be mapped past its end, and dlopen's first read
  // there would end the program with SIGBUS.
  if (const std::string damage = library_check::elf_damage(where); !damage.empty()) {
    throw PluginLoadError("cannot load plug-in " + path + ": " + damage);
  }
  ::dlerror();
  handle_.reset(::dlopen(where.c_str(), RTLD_NOW | RTLD_LOCAL));
  if (!handle_) {
    const char* reason = ::dlerror();
    throw PluginLoadError("cannot load plug-in " + path + ": " +
                          (reason != nullptr ? reason : "unknown reason"));
  }
  ::dlerror();
  void* symbol = ::dlsym(handle_.get(), "lib_register_cpp");
  if (symbol == nullptr) {
    throw PluginLoadError("plug-in " + path + " has no lib_register_cpp");
  }
  register_ = reinterpret_cast<RegisterFunction>(symbol);
}

}  // namespace pelorin_run
