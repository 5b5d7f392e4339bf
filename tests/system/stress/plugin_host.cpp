/*
 * Loads the plug-in library, has it enter its factories in the host's registry, and makes blocks
 * through the one found there as VeskBlock. The constructor takes these steps in order and throws
 * at the first that fails, and the library handle then closes through its own deleter. Once the
 * log sink is set, on_log counts records by their text under a mutex, which log_counts takes too
 * when it copies the map.
 */
#include "plugin_host.h"

#include <dlfcn.h>

#include <stdexcept>

namespace vesk_stress {

namespace {

using RegisterFunction = int (*)(Pelorin::IRegistry*);

std::string dl_error_text() {
  // dlerror clears the pending error as it returns it, so the result is kept: a second call would
  // give null.
  const char* text = ::dlerror();
  return text != nullptr ? text : "unknown error";
}

}  // namespace

void PluginHost::LibraryCloser::operator()(void* handle) const noexcept { ::dlclose(handle); }

PluginHost::PluginHost(const std::string& library_path)
    : library_(::dlopen(library_path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
  if (!library_) throw std::runtime_error("cannot load " + library_path + ": " + dl_error_text());
  void* symbol = ::dlsym(library_.get(), "lib_register_cpp");
  if (symbol == nullptr) throw std::runtime_error(library_path + " has no lib_register_cpp");
  const auto register_function = reinterpret_cast<RegisterFunction>(symbol);
  if (register_function(&registry_) != 0) {
    throw std::runtime_error("lib_register_cpp of " + library_path + " failed");
  }
  factory_ = registry_.find("VeskBlock");
  if (factory_ == nullptr) throw std::runtime_error(library_path + " registers no VeskBlock");
  // Comes last because a constructor that throws runs no destructor: a sink set before a failing
  // step would keep pointing at a host that is gone.
  Pelorin::set_log_sink(&PluginHost::on_log, this);
}

PluginHost::~PluginHost() { Pelorin::set_log_sink(nullptr, nullptr); }

std::unique_ptr<Pelorin::Block> PluginHost::make_block(const std::string& name,
                                                       const BlockSettings& settings) const {
  Pelorin::BlockConfiguration configuration;
  Pelorin::set_value(configuration, "width", std::to_string(settings.width));
  Pelorin::set_value(configuration, "height", std::to_string(settings.height));
  Pelorin::set_value(configuration, "channel_num", std::to_string(settings.channel));
  Pelorin::set_value(configuration, "debug_box", "false");
  return (*factory_)(name, configuration, Pelorin::InitTools{});
}

std::map<std::string, std::size_t> PluginHost::log_counts() const {
  std::lock_guard<std::mutex> lock(log_mutex_);
  return log_counts_;
}

void PluginHost::on_log(void* context, int, const char*, const char* text) {
  auto* self = static_cast<PluginHost*>(context);
  try {
    std::lock_guard<std::mutex> lock(self->log_mutex_);
    // A std::string cannot be built from null, so a null text is counted under the empty key.
    ++self->log_counts_[text != nullptr ? text : ""];
  } catch (...) {
    // A record lost to exhausted memory changes no result of these tests.
  }
}

}  // namespace vesk_stress
