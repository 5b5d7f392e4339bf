/*
 * Throws in place of starting a task, so no future is returned. The compile-time check stops the
 * build if its signature and the seam's type differ.
 */
#include "vesk_test/failing_launcher.h"

#include <system_error>
#include <type_traits>

#include "scene/connection_seams.h"

namespace vesk_test {

static_assert(std::is_same_v<decltype(&failing_launcher), vesk::connection_seams::Launcher>,
              "the failing launcher fits the launcher seam");

std::future<void> failing_launcher(void (*)(vesk::VeskBlock*), vesk::VeskBlock*) {
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

}  // namespace vesk_test
