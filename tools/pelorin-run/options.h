// The command line of pelorin-run.
#ifndef PELORIN_RUN_OPTIONS_H
#define PELORIN_RUN_OPTIONS_H

#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "pelorin/host.h"

namespace pelorin_run {

struct Options {
  // With a graph file, the blocks come from it and the four options of the
  // one-block form below are refused.
  std::optional<std::string> graph_path;
  // BLOCK.PORT: the text in-port that standard input feeds.
  std::optional<std::string> input;
  std::string plugin_path;
  std::string block_type;
  std::string block_name = "vesk";
  // In the order given; a later value for a key replaces an earlier one.
  std::vector<std::pair<std::string, std::string>> settings;
  std::optional<double> duration_seconds;
  std::optional<std::uint64_t> max_messages;
  std::optional<std::string> svg_path;
  // A PNG image the picture's frame is drawn over.
  std::optional<std::string> svg_background_path;
  std::optional<Pelorin::LogFormat> log_format;
  // BLOCK.PORT.FIELD, in the order given: each a plot of its own in the
  // picture.
  std::vector<std::string> plots;
  // Make the blocks, print what they are and end without running.
  bool describe = false;
  bool help = false;

  // The value given by `--set key=...`, if any.
  std::optional<std::string> setting(const std::string& key) const;
};

// A command line that cannot be run; what() says why.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

Options parse_options(int argc, const char* const* argv);

void print_help(std::FILE* out);

}  // namespace pelorin_run

#endif  // PELORIN_RUN_OPTIONS_H
