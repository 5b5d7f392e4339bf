// What the programs do with their command lines alike: the result of reading
// one, the error that names a bad value, and the end of a run that the
// command line alone decides (a usage error, or --help).
//
//   const OptionsResult<Options> parsed = parse_options(words);
//   if (const auto end = command_line_end(parsed, usage_text, report)) return *end;
#ifndef PROGRAM_SUPPORT_COMMAND_LINE_H
#define PROGRAM_SUPPORT_COMMAND_LINE_H

#include <cstdint>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

namespace program_support {

// The exit status of a bad command line, the same for every program.
constexpr int kExitUsage = 2;

template <typename Options>
struct OptionsResult {
  std::optional<Options> options;
  std::string error;  // one line naming the problem, when options is empty
};

// A value the command line holds that the program cannot take; its text is
// the one line the user reads.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `text`, the value of `option`, as an integer in min..max; otherwise a
// UsageError naming the option, the range and the text.
std::uint64_t unsigned_option(const std::string& option, const std::string& text,
                              std::uint64_t min, std::uint64_t max);

// Where the command line ends the run: a usage error, given to `report`
// with a pointer to --help, exits kExitUsage; --help prints `usage()` on
// standard output and exits 0. Empty where the run goes on with
// *parsed.options.
template <typename Options, typename Report>
std::optional<int> command_line_end(const OptionsResult<Options>& parsed, std::string (*usage)(),
                                    Report report) {
  if (!parsed.options) {
    report(parsed.error + " (see --help)");
    return kExitUsage;
  }
  if (parsed.options->help) {
    std::cout << usage();
    return 0;
  }
  return std::nullopt;
}

}  // namespace program_support

#endif  // PROGRAM_SUPPORT_COMMAND_LINE_H
