/*
 * Finds the video module beside the program, loads it on first use and wraps its C functions in
 * C++ types. Settings go in as a plain struct that borrows the caller's strings, and scenes come
 * back copied into the program's own types. A failed call's error text is rethrown as VideoError,
 * except that a failed next() after a stop counts as the end.
 */
#include "video_module.h"

#include <dlfcn.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "library_check/elf_check.h"

namespace video_scene_sim {

namespace {

// Room for the text and its terminator; the module cuts longer texts to fit.
constexpr std::size_t kErrorSize = 8192;
using ErrorText = std::array<char, kErrorSize>;

[[noreturn]] void no_video_support(const std::string& reason) {
  throw VideoError("no video support (" + reason +
                   "): install the Debian packages " VESK_OPENCV_PACKAGES " and build again");
}

// A module that is there but cannot be used: what is wrong with it, not
// what to install.
[[noreturn]] void unusable_module(const std::string& path, const std::string& reason) {
  throw VideoError("the video module " + path + " cannot be loaded: " + reason);
}

// The file is examined before dlopen so that each kind of damage gets its own message. The handle
// is never closed, which keeps the returned table valid for the life of the process.
const vss_video_module& load() {
  const std::string path = video_module_path();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // Only a missing file means a build without video. Another failure, such as a directory that
    // may not be searched, is reported as it is.
    if (errno == ENOENT) {
      no_video_support("built without it: " + path + ": " + std::strerror(errno));
    }
    unusable_module(path, std::strerror(errno));
  }
  if (S_ISDIR(st.st_mode)) unusable_module(path, "it is a directory");
  if (!S_ISREG(st.st_mode)) unusable_module(path, "it is not a regular file");
  if (st.st_size == 0) unusable_module(path, "the file is empty");
  // A cut module would be mapped past its end, and dlopen's first read there
  // would end the program with SIGBUS.
  if (const std::string damage = library_check::elf_damage(path); !damage.empty()) {
    unusable_module(path, damage);
  }
  // RTLD_LOCAL: OpenCV's symbols stay the module's.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror() clears its message when read, so it is called once and the result kept.
    const char* why = ::dlerror();
    const std::string reason = why != nullptr ? why : "unknown reason";
    // A library the module needs that is missing is what installing brings.
    if (reason.find("libopencv") != std::string::npos) no_video_support(reason);
    // Reached for a load error that does not mention an OpenCV library, such as an undefined
    // symbol in the module itself.
    unusable_module(path, reason);
  }
  const auto entry =
      reinterpret_cast<vss_video_module_entry>(::dlsym(handle, VSS_VIDEO_MODULE_ENTRY));
  // A module that loads but lacks this entry was built for another boundary; its table is never
  // read.
  if (entry == nullptr) {
    no_video_support(path + " has no " VSS_VIDEO_MODULE_ENTRY ": built for another version");
  }
  return *entry();
}

VideoInfo info_of(const vss_video_info& from) {
  VideoInfo info;
  info.width = from.width;
  info.height = from.height;
  info.fps = from.fps;
  info.container_fps = from.container_fps;
  info.fps_fallback = from.fps_fallback != 0;
  return info;
}

// The result points into s.path, so `s` must outlive it and keep its path unchanged.
vss_video_settings settings_of(const VideoSettings& s) {
  return vss_video_settings{s.path.c_str(), s.frac_bits, s.loop ? 1 : 0, s.max_pixels, s.stop_fd};
}

// A timeout of 0 makes poll() return at once. No descriptor (-1) and a failed poll both count as
// not readable.
bool readable(int fd) {
  if (fd < 0) return false;
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, 0) > 0;
}

}  // namespace

std::string video_module_path() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) {
      no_video_support(std::string("cannot find the program's directory: ") + std::strerror(errno));
    }
    // readlink() neither terminates the text nor reports a cut, so a result that fills the buffer
    // may be incomplete: 4096 bytes lead to another try with 8192.
    if (static_cast<std::size_t>(n) < buffer.size()) {
      std::string exe(buffer.data(), static_cast<std::size_t>(n));
      // The + 1 keeps the slash: /opt/bin/sim gives /opt/bin/ and then the module's file name.
      return exe.substr(0, exe.rfind('/') + 1) + VSS_VIDEO_MODULE_FILE;
    }
    buffer.resize(buffer.size() * 2);
  }
}

const vss_video_module& video_module() {
  // Loaded at the first use, once, on the main thread before any other
  // thread exists; a failure is thrown again at each use.
  static const vss_video_module* module = nullptr;
  // When load() throws, `module` stays null, so the next use tries again.
  if (module == nullptr) module = &load();
  return *module;
}

VideoInfo probe_module_video(const VideoSettings& settings) {
  const vss_video_module& module = video_module();
  const vss_video_settings s = settings_of(settings);
  vss_video_info info{};
  ErrorText error{};
  if (module.probe(&s, &info, error.data(), error.size()) != 0) throw VideoError(error.data());
  return info_of(info);
}

// The handle goes into video_ as soon as open() succeeds, so a later throw here still closes it.
// When open() fails, video_ holds null and its Closer is not called.
ModuleVideo::ModuleVideo(const VideoSettings& settings)
    : module_(video_module()), stop_fd_(settings.stop_fd), video_(nullptr, Closer{&module_}) {
  const vss_video_settings s = settings_of(settings);
  vss_video* video = nullptr;
  ErrorText error{};
  if (module_.open(&s, &video, error.data(), error.size()) != 0) throw VideoError(error.data());
  video_.reset(video);
  vss_video_info info{};
  module_.info(video_.get(), &info);
  info_ = info_of(info);
  live_ = module_.live(video_.get()) != 0;
}

std::optional<VideoScene> ModuleVideo::next() {
  vss_video_scene got{};
  ErrorText error{};
  const int result = module_.next(video_.get(), &got, error.data(), error.size());
  if (result == 1) return std::nullopt;
  if (result != 0) {
    // A stop ends a FIFO's read, or a --loop's opening again, and what
    // fails of it is the end, not an error.
    if (readable(stop_fd_)) return std::nullopt;
    throw VideoError(error.data());
  }
  // The objects are copied because the module's array lasts only until its next call. A field
  // whose flag is 0 stays empty here rather than becoming 0.
  VideoScene scene;
  if (got.has_timestamp) scene.scene.timestamp = got.timestamp;
  if (got.has_frac_bits) scene.scene.frac_bits = got.frac_bits;
  scene.scene.objects.reserve(got.object_count);
  for (std::size_t i = 0; i < got.object_count; ++i) {
    const vss_video_object& o = got.objects[i];
    scene_writer::Object object;
    if (o.has_velocity) object.velocity = std::array<std::int32_t, 2>{o.velocity[0], o.velocity[1]};
    if (o.has_box) object.box = std::array<std::int16_t, 4>{o.box[0], o.box[1], o.box[2], o.box[3]};
    scene.scene.objects.push_back(object);
  }
  scene.video_seconds = got.video_seconds;
  return scene;
}

std::uint64_t ModuleVideo::clamped() const { return module_.clamped(video_.get()); }

std::pair<const unsigned char*, std::size_t> ModuleVideo::frame_png() {
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  ErrorText error{};
  // Before the first scene the call succeeds with size 0, so an empty result is not an error.
  if (module_.frame_png(video_.get(), &data, &size, error.data(), error.size()) != 0) {
    throw VideoError(error.data());
  }
  return {data, size};
}

}  // namespace video_scene_sim
