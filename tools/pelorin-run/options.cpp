/*
 * Turns the argument words into an Options, or throws UsageError for the first mistake it meets.
 * CLI11 only sorts the words into strings and counts how often each option was given; the small
 * parse functions then convert those strings, and the checks between options come last. That order
 * decides which of several mistakes is reported. A request for help returns after the conversions
 * but before the checks for required options. Names that need the loaded blocks, such as the
 * target of --input, are checked only for form here.
 */
#include "options.h"

#include <string>

#include <CLI/CLI.hpp>

#include "block_name.h"
#include "program_support/strict_number.h"

namespace pelorin_run {
namespace {

// CLI11 finds the options and their values; each value is then read by the
// rules below, which are stricter than CLI11's own conversions (those take
// "inf", hex and blanks for a double) and keep the messages users know.

double parse_duration(const std::string& text) {
  // An empty result means that the whole text was refused; there is no fallback value, so a
  // mistyped limit cannot turn into a run without one.
  const auto value = program_support::parse_decimal(text, program_support::Exponent::allowed);
  if (!value) {
    throw UsageError("--duration needs a number of seconds of 0 or more, not \"" +
                     text + "\"");
  }
  return *value;
}

// The 1 passed to parse_unsigned is the smallest value accepted, so "0" is refused like any other
// bad text. Running without a limit is asked for by leaving the option out, which keeps
// max_messages empty.
std::uint64_t parse_max_messages(const std::string& text) {
  const auto value = program_support::parse_unsigned(text, 1);
  if (!value) {
    throw UsageError("--max-messages needs a whole number of 1 or more, not \"" +
                     text + "\"");
  }
  return *value;
}

// The comparison is exact: "JSON" in capitals or an empty value is refused.
Pelorin::LogFormat parse_log_format(const std::string& text) {
  if (text == "text") return Pelorin::LogFormat::text;
  if (text == "json") return Pelorin::LogFormat::json;
  throw UsageError("--log-format is text or json, not \"" + text + "\"");
}

// Splits at the first equals sign, so a value may hold more of them: "a=b=c" gives key "a" and
// value "b=c". "a=" is accepted and sets an empty value, while "=b" has no key and is refused.
std::pair<std::string, std::string> parse_setting(const std::string& text) {
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0) {
    throw UsageError("--set needs KEY=VALUE, not \"" + text + "\"");
  }
  return {text.substr(0, equals), text.substr(equals + 1)};
}

// `option` is used only to name the culprit in the message. An empty name can arrive through
// "--svg=" or a quoted empty word, and is caught here before it reaches the code that opens files.
std::string parse_file_name(const std::string& option, const std::string& text) {
  if (text.empty()) throw UsageError(option + " needs a file name");
  return text;
}

// The first word CLI11 could not place, as the user typed it.
[[noreturn]] void reject_extra(const std::string& word) {
  // Cutting at the equals sign names the option without its value: "--colour=red" is reported as
  // "--colour". A word with a single dash, such as "-x", falls through to the message for a stray
  // argument.
  if (word.rfind("--", 0) == 0) {
    throw UsageError("unknown option \"" + word.substr(0, word.find('=')) + "\"");
  }
  throw UsageError("unexpected argument \"" + word + "\"");
}

// The option a CLI11 message starts with ("--duration: 1 required TEXT
// missing"), or the message itself.
std::string option_in(const std::string& message) {
  const std::size_t colon = message.find(':');
  return colon == std::string::npos ? message : message.substr(0, colon);
}

// CLI11 reads an empty "--name=" as "--name" and would then take the next
// word as its value; given as two words, the empty value stays a value.
// CLI11 takes the words last first.
std::vector<std::string> words_for_cli11(int argc, const char* const* argv) {
  std::vector<std::string> words;
  // Walks backwards and stops before argv[0], the program name. CLI11 takes words from the end of
  // the vector, so for "--name= --svg a" the result is "a", "--svg", "", "--name".
  for (int i = argc - 1; i >= 1; --i) {
    const std::string word = argv[i];
    // Only a word whose first equals sign is also its last character is split. "--set=KEY=" has an
    // earlier one and passes unchanged, and the length test leaves a bare "--=" alone.
    if (word.size() > 3 && word.rfind("--", 0) == 0 && word.find('=') == word.size() - 1) {
      // The empty value is pushed before its option because the vector is reversed; the other way
      // round CLI11 would meet the value first.
      words.emplace_back();
      words.push_back(word.substr(0, word.size() - 1));
    } else {
      words.push_back(word);
    }
  }
  return words;
}

}  // namespace

// Goes through the whole list without stopping at a match, which is what makes the last --set of a
// key win. A key set to an empty value yields an empty string, distinct from the nullopt of a key
// that was not set.
std::optional<std::string> Options::setting(const std::string& key) const {
  std::optional<std::string> found;
  for (const auto& entry : settings) {
    if (entry.first == key) found = entry.second;
  }
  return found;
}

Options parse_options(int argc, const char* const* argv) {
  Options options;
  // Text as given; converted below, once CLI11 has placed every word.
  std::string duration;
  std::string max_messages;
  std::string svg;
  std::string svg_background;
  std::string log_format;
  std::vector<std::string> settings;
  std::string graph;
  std::string input;

  CLI::App app;
  // Its own help and error texts are not used: the help is print_help's,
  // and errors become UsageError.
  app.set_help_flag();
  // Makes CLI11 collect words it cannot place in remaining() instead of throwing its own error, so
  // that reject_extra can word the message.
  app.allow_extras();
  app.add_flag("-h,--help", options.help);
  app.add_flag("--describe", options.describe);
  const auto single = [&app](const std::string& name, std::string& text) {
    // A later value replaces an earlier one, as it always has.
    return app.add_option(name, text)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  };
  // The option pointers are kept for their count(): after "--svg=" and after no --svg at all the
  // string is equally empty, and only the count tells the two apart.
  CLI::Option* graph_option = single("--graph", graph);
  CLI::Option* input_option = single("--input", input);
  // These three need no conversion and are written straight into `options`. Without --name,
  // block_name keeps its default from the struct.
  CLI::Option* plugin_option = single("--plugin", options.plugin_path);
  CLI::Option* block_option = single("--block", options.block_type);
  CLI::Option* name_option = single("--name", options.block_name);
  CLI::Option* duration_option = single("--duration", duration);
  CLI::Option* max_messages_option = single("--max-messages", max_messages);
  CLI::Option* svg_option = single("--svg", svg);
  CLI::Option* svg_background_option = single("--svg-background", svg_background);
  CLI::Option* log_format_option = single("--log-format", log_format);
  // One value per --set, so that a word after it is not taken as a second.
  CLI::Option* set_option = app.add_option("--set", settings)->allow_extra_args(false);
  // Values gather in the order given, and their form is not checked in this function; main
  // resolves each one against the blocks once those exist.
  app.add_option("--plot", options.plots)->allow_extra_args(false);

  try {
    // ArgumentMismatch derives from CLI::Error, so its handler has to stand first; after the
    // general one it would never be reached, and a missing value would be reported in CLI11's
    // words.
    app.parse(words_for_cli11(argc, argv));
  } catch (const CLI::ArgumentMismatch& e) {
    throw UsageError(option_in(e.what()) + " needs a value");
  } catch (const CLI::Error& e) {
    throw UsageError(e.what());
  }
  // Comes before the conversions, so an unknown option is reported ahead of a bad value:
  // "--duration x --colour" complains about "--colour".
  if (!app.remaining().empty()) reject_extra(app.remaining().front());

  // Each conversion below runs only for an option that was given, leaving the optional empty
  // otherwise. They run even when help is asked for, so "--help --duration x" is a usage error.
  for (const auto& text : settings) options.settings.push_back(parse_setting(text));
  if (duration_option->count() > 0) options.duration_seconds = parse_duration(duration);
  if (max_messages_option->count() > 0) {
    options.max_messages = parse_max_messages(max_messages);
  }
  if (svg_option->count() > 0) options.svg_path = parse_file_name("--svg", svg);
  if (svg_background_option->count() > 0) {
    options.svg_background_path = parse_file_name("--svg-background", svg_background);
  }
  if (log_format_option->count() > 0) options.log_format = parse_log_format(log_format);

  if (graph_option->count() > 0) options.graph_path = parse_file_name("--graph", graph);
  if (input_option->count() > 0) {
    // The search for a dot must come first: it is true for an empty string, which keeps front()
    // and back() from being called on one. ".port" and "block." are refused because one half is
    // missing; whether the named block and port exist is found out when main asks the graph for
    // its text target.
    if (input.find('.') == std::string::npos || input.front() == '.' || input.back() == '.') {
      throw UsageError("--input needs BLOCK.PORT, not \"" + input + "\"");
    }
    options.input = input;
  }

  // Has to precede the checks below, or "--help" alone would fail for want of --plugin.
  if (options.help) return options;
  if (options.graph_path) {
    // Tests the counts and not the strings, because block_name is never empty by default and would
    // look as if --name had been given. The first match in this order is the one named in the
    // message.
    for (const auto& [option, given] : {std::pair{"--plugin", plugin_option},
                                        std::pair{"--block", block_option},
                                        std::pair{"--name", name_option},
                                        std::pair{"--set", set_option}}) {
      if (given->count() > 0) {
        throw UsageError(std::string(option) + " cannot be given with --graph: the graph "
                         "file names the plug-ins, blocks and configurations");
      }
    }
  } else {
    // Testing for emptiness covers both a missing option and one given with an empty value, such
    // as "--plugin=".
    if (options.plugin_path.empty()) throw UsageError("--plugin PATH is required");
    if (options.block_type.empty()) throw UsageError("--block TYPE is required");
    // By the graph file's rule, so that --input BLOCK.PORT reaches the block.
    if (const auto problem = block_name_problem(options.block_name)) {
      throw UsageError("--name " + *problem);
    }
  }
  if (options.svg_background_path && !options.svg_path) {
    throw UsageError("--svg-background needs --svg");
  }
  // main relies on this check: it adds each plot through the picture pointer, which is set only
  // when there is an --svg path.
  if (!options.plots.empty() && !options.svg_path) throw UsageError("--plot needs --svg");
  return options;
}

// Written with fputs, so a percent sign in the text would need no doubling. The defaults are typed
// in by hand: the one shown for --name repeats Options::block_name, and a change to either has to
// be made in both.
void print_help(std::FILE* out) {
  std::fputs(
      "Usage: pelorin-run --plugin PATH --block TYPE [options]\n"
      "       pelorin-run --graph FILE [options]\n"
      "\n"
      "Loads a block library, makes one block of TYPE and runs the framework\n"
      "loop for it: each line on standard input becomes one value of the\n"
      "block's text in-port, and every publication of an out-port is written\n"
      "to standard output as one JSON line naming its block. With --graph,\n"
      "the libraries, blocks and connections come from a JSON file\n"
      "(docs/downstream-blocks.md), and the blocks process in its order.\n"
      "\n"
      "Options:\n"
      "  --plugin PATH         block library to load (required without --graph)\n"
      "  --block TYPE          block type registered by the library (required\n"
      "                        without --graph)\n"
      "  --name NAME           name of the block: not empty, valid UTF-8, no \".\"\n"
      "                        (default: vesk)\n"
      "  --set KEY=VALUE       configuration value; repeatable (default: none)\n"
      "  --graph FILE          run the graph of blocks FILE describes instead of\n"
      "                        one block: a JSON file of at most 16 MiB\n"
      "                        (default: none)\n"
      "  --input BLOCK.PORT    the text in-port standard input feeds (default:\n"
      "                        the one text in-port no connection feeds)\n"
      "  --duration SECONDS    end the run after this time (default: no limit)\n"
      "  --max-messages N      end after the N-th publication on\n"
      "                        object_pixel_velocities, of any block (default:\n"
      "                        no limit)\n"
      "  --svg FILE            at the end, write a picture of the frame with the\n"
      "                        last boxes and the speeds over time (default: none;\n"
      "                        the frame size is the first block's width and\n"
      "                        height)\n"
      "  --svg-background FILE.png  with --svg, draw the picture's frame over\n"
      "                        this image, read when the picture is written: a\n"
      "                        regular file of at most 32 MiB, not the --svg file\n"
      "                        (default: none)\n"
      "  --plot BLOCK.PORT.FIELD  with --svg, plot that numeric field of a port's\n"
      "                        payload over time below the speeds; repeatable\n"
      "                        (default: none)\n"
      "  --describe            make the blocks, print one JSON line for each (its\n"
      "                        type, configuration and ports) and exit without\n"
      "                        running them\n"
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
      "SIGINT, SIGTERM or SIGHUP end the run; the block is destroyed and the\n"
      "exit status is 0. Exit status 2: bad command line, library not loadable or\n"
      "without lib_register_cpp, unknown block type, a mistake in the graph\n"
      "file (named with its place in the file). Exit status 1: an\n"
      "exception from registration, from the factory or from processing.\n"
      "\n"
      "Example:\n"
      "  pelorin-run --plugin build/src/libvesk-connection.so --block VeskBlock \\\n"
      "      --set width=640 --set height=480 --set channel_num=1 \\\n"
      "      --set debug_box=true --duration 10 --svg vesk.svg\n"
      "  pelorin-run --graph graph.json --duration 10 --svg vesk.svg\n",
      out);
}

}  // namespace pelorin_run
