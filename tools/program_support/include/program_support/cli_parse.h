// A command line read with CLI11, for the programs that read theirs so: CLI11
// places the words, and the program reads the values it placed by its own
// stricter rules.
#ifndef PROGRAM_SUPPORT_CLI_PARSE_H
#define PROGRAM_SUPPORT_CLI_PARSE_H

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "program_support/command_line.h"

namespace program_support {

// `args` (the words after the program name) placed by `app`, then the
// options that `read` makes of what it placed. A word CLI11 refuses, or a
// UsageError that `read` throws, is the result's error.
template <typename Options, typename Read>
OptionsResult<Options> parse_with(CLI::App& app, const std::vector<std::string>& args, Read read) {
  OptionsResult<Options> result;
  try {
    // CLI11 takes the words last first.
    std::vector<std::string> words(args.rbegin(), args.rend());
    app.parse(words);
    result.options = read();
  } catch (const CLI::ParseError& e) {
    result.error = e.what();
  } catch (const UsageError& e) {
    result.error = e.what();
  }
  return result;
}

}  // namespace program_support

#endif  // PROGRAM_SUPPORT_CLI_PARSE_H
