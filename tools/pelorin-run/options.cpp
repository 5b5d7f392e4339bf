#include "options.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace pelorin_run {
namespace {

double parse_duration(const std::string& text) {
  // strtod alone would take blanks, hex and "inf"; only plain decimals here.
  const bool plain = !text.empty() &&
                     text.find_first_not_of("0123456789.eE+-") == std::string::npos;
  char* end = nullptr;
  errno = 0;
  const double value = plain ? std::strtod(text.c_str(), &end) : 0.0;
  if (!plain || end != text.c_str() + text.size() || errno != 0 ||
      !std::isfinite(value) || value < 0) {
    throw UsageError("--duration needs a number of seconds of 0 or more, not \"" +
                     text + "\"");
  }
  return value;
}

std::uint64_t parse_max_messages(const std::string& text) {
  std::uint64_t value = 0;
  const char* const last = text.data() + text.size();
  const auto parsed = std::from_chars(text.data(), last, value, 10);
  if (text.empty() || parsed.ec != std::errc() || parsed.ptr != last || value == 0) {
    throw UsageError("--max-messages needs a whole number of 1 or more, not \"" +
                     text + "\"");
  }
  return value;
}

Pelorin::LogFormat parse_log_format(const std::string& text) {
  if (text == "text") return Pelorin::LogFormat::text;
  if (text == "json") return Pelorin::LogFormat::json;
  throw UsageError("--log-format is text or json, not \"" + text + "\"");
}

std::pair<std::string, std::string> parse_setting(const std::string& text) {
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0) {
    throw UsageError("--set needs KEY=VALUE, not \"" + text + "\"");
  }
  return {text.substr(0, equals), text.substr(equals + 1)};
}

}  // namespace

std::optional<std::string> Options::setting(const std::string& key) const {
  std::optional<std::string> found;
  for (const auto& entry : settings) {
    if (entry.first == key) found = entry.second;
  }
  return found;
}

Options parse_options(int argc, const char* const* argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      options.help = true;
      continue;
    }
    if (argument.rfind("--", 0) != 0) {
      throw UsageError("unexpected argument \"" + argument + "\"");
    }
    // Both "--option value" and "--option=value".
    std::optional<std::string> value;
    const std::size_t equals = argument.find('=');
    if (equals != std::string::npos) {
      value = argument.substr(equals + 1);
      argument.resize(equals);
    }
    static const char* const kKnown[] = {"--plugin",   "--block",        "--name",
                                         "--set",      "--duration",     "--max-messages",
                                         "--svg",      "--svg-background", "--log-format"};
    bool known = false;
    for (const char* name : kKnown) known = known || argument == name;
    if (!known) throw UsageError("unknown option \"" + argument + "\"");
    if (!value) {
      if (i + 1 >= argc) throw UsageError(argument + " needs a value");
      value = argv[++i];
    }
    if (argument == "--plugin") {
      options.plugin_path = *value;
    } else if (argument == "--block") {
      options.block_type = *value;
    } else if (argument == "--name") {
      options.block_name = *value;
    } else if (argument == "--set") {
      options.settings.push_back(parse_setting(*value));
    } else if (argument == "--duration") {
      options.duration_seconds = parse_duration(*value);
    } else if (argument == "--max-messages") {
      options.max_messages = parse_max_messages(*value);
    } else if (argument == "--svg") {
      if (value->empty()) throw UsageError("--svg needs a file name");
      options.svg_path = *value;
    } else if (argument == "--svg-background") {
      if (value->empty()) throw UsageError("--svg-background needs a file name");
      options.svg_background_path = *value;
    } else {
      options.log_format = parse_log_format(*value);
    }
  }
  if (options.help) return options;
  if (options.plugin_path.empty()) throw UsageError("--plugin PATH is required");
  if (options.block_type.empty()) throw UsageError("--block TYPE is required");
  if (options.svg_background_path && !options.svg_path) {
    throw UsageError("--svg-background needs --svg");
  }
  return options;
}

void print_help(std::FILE* out) {
  std::fputs(
      "Usage: pelorin-run --plugin PATH --block TYPE [options]\n"
      "\n"
      "Loads a block library, makes one block of TYPE and runs the framework\n"
      "loop for it: each line on standard input becomes one value of the\n"
      "block's text in-port, and every publication of an out-port is written\n"
      "to standard output as one JSON line.\n"
      "\n"
      "Options:\n"
      "  --plugin PATH         block library to load (required)\n"
      "  --block TYPE          block type registered by the library (required)\n"
      "  --name NAME           name of the block (default: vesk)\n"
      "  --set KEY=VALUE       configuration value; repeatable (default: none)\n"
      "  --duration SECONDS    end the run after this time (default: no limit)\n"
      "  --max-messages N      end after the N-th publication on\n"
      "                        object_pixel_velocities (default: no limit)\n"
      "  --svg FILE            at the end, write a picture of the frame with the\n"
      "                        last boxes and the speeds over time (default: none;\n"
      "                        the frame size comes from --set width/height)\n"
      "  --svg-background FILE.png  with --svg, draw the picture's frame over\n"
      "                        this image, read when the picture is written\n"
      "                        (default: none)\n"
      "  --log-format FORMAT   text or json, for the framework's log records on\n"
      "                        standard error (default: text, or json when\n"
      "                        PELORIN_LOG_FORMAT=json is set)\n"
      "  -h, --help            show this help and exit\n"
      "\n"
      "After 3 s without a publication on object_pixel_velocities, and every\n"
      "5 s after that, a note on standard error says what the run waits for:\n"
      "the video scene service on the configured channel_num, or the input\n"
      "line on once a line switched the outputs off. With the json log\n"
      "format the note is one line {\"note\":\"...\"} beside the records.\n"
      "\n"
      "SIGINT or SIGTERM end the run; the block is destroyed and the exit\n"
      "status is 0. Exit status 2: bad command line, library not loadable or\n"
      "without lib_register_cpp, unknown block type. Exit status 1: an\n"
      "exception from registration, from the factory or from processing.\n"
      "\n"
      "Example:\n"
      "  pelorin-run --plugin build/src/libvesk-connection.so --block VeskBlock \\\n"
      "      --set width=640 --set height=480 --set channel_num=1 \\\n"
      "      --set debug_box=true --duration 10 --svg vesk.svg\n",
      out);
}

}  // namespace pelorin_run
