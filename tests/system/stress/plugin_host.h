// The plug-in as the framework loads it: opened with dlopen, registered into
// a registry of the framework's, with its log records kept for the test
// instead of written to standard error.
#ifndef VESK_STRESS_PLUGIN_HOST_H
#define VESK_STRESS_PLUGIN_HOST_H

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "pelorin/host.h"
#include "pelorin/pelorin.h"

namespace vesk_stress {

struct BlockSettings {
  int channel = 0;
  int width = 1920;
  int height = 1080;
};

class PluginHost {
 public:
  // Throws std::runtime_error when the library does not load, lacks
  // lib_register_cpp or registers no "VeskBlock".
  explicit PluginHost(const std::string& library_path);
  ~PluginHost();
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  // Calls the registered factory, as the framework does for each block of a
  // graph; its exceptions pass through.
  std::unique_ptr<Pelorin::Block> make_block(const std::string& name,
                                             const BlockSettings& settings) const;

  // Every text the plug-in logged so far, with how often it came.
  std::map<std::string, std::size_t> log_counts() const;

 private:
  static void on_log(void* context, int level, const char* format, const char* text);

  struct LibraryCloser {
    void operator()(void* handle) const noexcept;
  };
  // Declared before the registry: the factories' code lives in the library,
  // so the registry must be gone before it is closed.
  std::unique_ptr<void, LibraryCloser> library_;
  Pelorin::Registry registry_;
  const Pelorin::BlockFactory* factory_ = nullptr;

  // Guards log_counts_, written by whichever thread logs.
  mutable std::mutex log_mutex_;
  std::map<std::string, std::size_t> log_counts_;
};

}  // namespace vesk_stress

#endif  // VESK_STRESS_PLUGIN_HOST_H
