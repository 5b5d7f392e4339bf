/*
 * Measures what the process holds, from /proc and the allocator's own figures, and polls until
 * descriptors and threads are back to a baseline. The four figures are read one after another, so
 * they are no single snapshot while other threads run. One that cannot be read comes out as 0, not
 * as an error.
 */
#include "process_census.h"

#include <dirent.h>
#include <malloc.h>

#include <fstream>
#include <sstream>
#include <thread>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VESK_STRESS_SANITIZER_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VESK_STRESS_SANITIZER_HEAP 1
#endif

#ifdef VESK_STRESS_SANITIZER_HEAP
// The sanitizers' runtimes export this; GCC ships no header declaring it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace vesk_stress {

namespace {

// The listing's own descriptor is among the entries of /proc/self/fd while
// it is read, and is left out of the count.
std::size_t count_entries(const char* path, bool minus_own_descriptor) {
  DIR* dir = ::opendir(path);
  if (dir == nullptr) return 0;
  std::size_t n = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') ++n;
  }
  ::closedir(dir);
  // With descriptors 0, 1 and 2 open, the listing's own makes 4 entries and 3 is returned. The
  // check of n keeps 0 from wrapping round to a huge size_t.
  return minus_own_descriptor && n > 0 ? n - 1 : n;
}

std::size_t resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) {
      // Skips the six characters of the label; extraction then passes over the padding and stops
      // at the unit, so "VmRSS:  5120 kB" gives 5120.
      std::istringstream fields(line.substr(6));
      std::size_t kib = 0;
      fields >> kib;
      return kib;
    }
  }
  return 0;
}

std::size_t heap_bytes() {
#ifdef VESK_STRESS_SANITIZER_HEAP
  // The sanitizers' allocators replace malloc's and count for themselves.
  return __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
  const struct mallinfo2 info = ::mallinfo2();
  // uordblks leaves out blocks that malloc mapped on their own, as it does for large ones; hblkhd
  // adds those.
  return info.uordblks + info.hblkhd;
#else
  return 0;
#endif
}

}  // namespace

Census take_census() {
  Census census;
  census.descriptors = count_entries("/proc/self/fd", true);
  census.threads = count_entries("/proc/self/task", false);
  census.resident_kib = resident_kib();
  census.heap_bytes = heap_bytes();
  return census;
}

std::string describe(const Census& census) {
  std::ostringstream text;
  text << census.descriptors << " descriptors, " << census.threads << " threads, "
       << census.resident_kib << " KiB resident, " << census.heap_bytes << " heap bytes";
  return text.str();
}

Census wait_for_census_at_most(const Census& baseline, std::chrono::seconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    const Census now = take_census();
    // Memory takes no part in the condition. A timeout returns the same way as success, so the
    // caller must compare the result itself; with a patience of 0 one census is still taken.
    if ((now.descriptors <= baseline.descriptors && now.threads <= baseline.threads) ||
        std::chrono::steady_clock::now() >= deadline) {
      return now;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace vesk_stress
