/*
 * Turns an option's text into a bounded integer through parse_unsigned, and an empty result into a
 * UsageError whose one line quotes the text as given.
 */
#include "program_support/command_line.h"

#include "program_support/strict_number.h"

namespace program_support {

std::uint64_t unsigned_option(const std::string& option, const std::string& text,
                              std::uint64_t min, std::uint64_t max) {
  const auto value = parse_unsigned(text, min, max);
  if (!value) {
    throw UsageError(option + " needs an integer in " + std::to_string(min) + ".." +
                     std::to_string(max) + ", not \"" + text + "\"");
  }
  return *value;
}

}  // namespace program_support
