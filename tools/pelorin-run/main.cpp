// pelorin-run: loads block libraries, makes one block or a graph of them and
// runs the framework loop for it, writing the publications as JSON lines.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "block_description.h"
#include "framework_loop.h"
#include "graph_plan.h"
#include "host_graph.h"
#include "host_note.h"
#include "log_watch.h"
#include "message_line/message_line.h"
#include "options.h"
#include "payload_table.h"
#include "pelorin/host.h"
#include "pelorin/pelorin.h"
#include "picture_background.h"
#include "picture_data.h"
#include "picture_file.h"
#include "program_support/program_main.h"
#include "program_support/same_file.h"
#include "program_support/stop_signals.h"
#include "plot_request.h"
#include "publication_writer.h"
#include "stop_relay.h"
#include "svg_picture.h"
#include "write_all.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int fail(int status, const std::string& message) {
  // One line, all of it: a name or an exception text may hold a line feed
  // or a NUL byte.
  message_line::print_error(stderr, "pelorin-run", message);
  return status;
}

std::optional<long> frame_dimension(const pelorin_run::GraphPlan& plan, const char* key) {
  const auto text = plan.first_setting(key);
  if (!text) return std::nullopt;
  long value = 0;
  const char* last = text->data() + text->size();
  const auto parsed = std::from_chars(text->data(), last, value);
  if (parsed.ec != std::errc() || parsed.ptr != last) return std::nullopt;
  // The block takes a negative size for its magnitude.
  return value < 0 ? -value : value;
}

void write_svg(const pelorin_run::GraphPlan& plan, const pelorin_run::PictureData& picture,
               pelorin_run::PictureFile& file, const std::optional<std::string>& background) {
  const pelorin_run::FrameSize frame{frame_dimension(plan, "width"),
                                     frame_dimension(plan, "height")};
  file.write_and_close(pelorin_run::render_svg(picture, frame, background));
}

// The one-block command line as the graph of one block.
pelorin_run::GraphPlan one_block_graph(const pelorin_run::Options& options) {
  pelorin_run::GraphPlan plan;
  plan.plugins.push_back(options.plugin_path);
  plan.blocks.push_back(
      pelorin_run::BlockPlan{options.block_name, options.block_type, options.settings});
  return plan;
}

struct NamedPath {
  std::string name;  // as the message names it: "--svg", "the graph file"
  std::string path;
};

// Every file the run reads: the graph file, the block libraries, the
// picture's background.
std::vector<NamedPath> inputs_of(const pelorin_run::Options& options,
                                 const pelorin_run::GraphPlan& plan) {
  std::vector<NamedPath> inputs;
  if (options.graph_path) inputs.push_back({"the graph file", *options.graph_path});
  for (const std::string& path : plan.plugins) inputs.push_back({"the block library", path});
  if (options.svg_background_path) {
    inputs.push_back({"--svg-background", *options.svg_background_path});
  }
  return inputs;
}

// An output that is also an input, named with both, or empty.
std::string output_over_input(const pelorin_run::Options& options,
                              const pelorin_run::GraphPlan& plan) {
  if (!options.svg_path) return "";
  for (const NamedPath& input : inputs_of(options, plan)) {
    if (!program_support::same_file(*options.svg_path, input.path)) continue;
    if (input.name == "--svg-background") {
      // Made empty at start, the picture would destroy the image it is to
      // be drawn over.
      return "--svg " + *options.svg_path + " and --svg-background " + input.path +
             " are the same file: the picture would overwrite its background";
    }
    return "--svg " + *options.svg_path + " is the same file as " + input.name + " " +
           input.path + ": it would destroy it";
  }
  return "";
}

// A block library that is no regular file (a FIFO, a device) cannot be
// mapped, and opening it could wait without end.
std::string irregular_library(const pelorin_run::GraphPlan& plan) {
  for (const std::string& path : plan.plugins) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      return "cannot load plug-in " + path + ": it is not a regular file";
    }
  }
  return "";
}

int run(int argc, char** argv, program_support::StopSignals& stop) {
  // Until a library loads the run has made nothing that needs an orderly
  // end, and reading the graph file or opening the picture may wait on a
  // FIFO where no poll sees the stop: a stop ends the process at once.
  stop.end_process_at_stop(true);

  pelorin_run::Options options;
  try {
    options = pelorin_run::parse_options(argc, argv);
  } catch (const pelorin_run::UsageError& e) {
    return fail(kExitUsage, std::string(e.what()) + " (see pelorin-run --help)");
  }
  if (options.help) {
    pelorin_run::print_help(stdout);
    return 0;
  }
  if (options.log_format) Pelorin::set_log_format(*options.log_format);

  pelorin_run::GraphPlan plan;
  if (options.graph_path) {
    try {
      plan = pelorin_run::read_graph_file(*options.graph_path);
    } catch (const pelorin_run::GraphFileError& e) {
      return fail(kExitUsage, e.message());
    }
  } else {
    plan = one_block_graph(options);
  }
  // Before anything is opened for writing.
  if (const std::string problem = output_over_input(options, plan); !problem.empty()) {
    return fail(kExitUsage, problem);
  }
  if (const std::string problem = irregular_library(plan); !problem.empty()) {
    return fail(kExitUsage, problem);
  }

  std::unique_ptr<pelorin_run::PictureFile> picture_file;
  std::unique_ptr<pelorin_run::PictureData> picture;
  if (options.svg_path) {
    try {
      picture_file = std::make_unique<pelorin_run::PictureFile>(*options.svg_path);
    } catch (const pelorin_run::PictureFileError& e) {
      return fail(kExitUsage, e.what());
    }
    picture = std::make_unique<pelorin_run::PictureData>();
  }

  // From here on the stop is a request the run honours in order: the
  // relay's thread takes the signals, every other thread blocks them.
  pelorin_run::StopRelay relay;
  stop.end_process_at_stop(false);

  // Declared in the order they must outlive each other: the log watch is
  // the sink of every thread that logs, the graph holds the libraries' code
  // and the blocks, the input storage is what an in-port points at.
  const pelorin_run::LogWatch log_watch;
  pelorin_run::TextInput text_input;
  std::unique_ptr<pelorin_run::HostGraph> graph;
  std::optional<pelorin_run::TextTarget> text_target;
  try {
    graph = std::make_unique<pelorin_run::HostGraph>(plan);
    // A description feeds no block.
    if (!options.describe) text_target = graph->text_target(options.input);
  } catch (const pelorin_run::GraphBuildError& e) {
    graph.reset();
    // A stop during a library's or a factory's call is no failure of it.
    if (program_support::stop_requested()) return 0;
    return fail(e.status(), e.message());
  }

  if (options.describe) {
    const std::string lines = pelorin_run::describe_blocks(graph->blocks(), plan);
    graph.reset();
    const int error = pelorin_run::write_all(STDOUT_FILENO, lines.data(), lines.size());
    if (error != 0 && error != EPIPE) {
      return fail(kExitFailure,
                  std::string("cannot write to standard output: ") + std::strerror(error));
    }
    return 0;
  }

  const pelorin_run::PayloadTable payloads(plan.datatypes);
  std::vector<pelorin_run::PlotRequest> plots;
  try {
    for (const std::string& given : options.plots) {
      plots.push_back(pelorin_run::resolve_plot(given, graph->blocks(), payloads));
      // --plot needs --svg: the picture is there.
      plots.back().plot = picture->add_plot(given);
    }
  } catch (const pelorin_run::PlotError& e) {
    graph.reset();
    return fail(kExitUsage, e.what());
  }
  for (const std::string& note : pelorin_run::undeclared_port_notes(graph->blocks(), payloads)) {
    pelorin_run::write_note(note);
  }
  pelorin_run::PublicationWriter writer(STDOUT_FILENO, picture.get(), payloads,
                                        std::move(plots));
  const pelorin_run::LoopLimits limits{options.duration_seconds, options.max_messages,
                                       plan.first_setting("channel_num").value_or("")};
  // A stop while the blocks were made ends the run before the loop starts.
  pelorin_run::LoopEnd end = pelorin_run::LoopEnd::signal;
  try {
    const pelorin_run::StopRelay::Target relayed(relay, graph->graph().trigger_signal());
    if (!program_support::stop_requested()) {
      end = pelorin_run::run_framework_loop(*graph, text_target, writer, text_input, limits,
                                            &log_watch);
    }
  } catch (const pelorin_run::ProcessingError& e) {
    graph.reset();
    return fail(kExitFailure,
                "processing in block \"" + e.block() + "\" failed: " + e.what());
  }
  graph.reset();

  if (end == pelorin_run::LoopEnd::output_failed) {
    return fail(kExitFailure, std::string("cannot write to standard output: ") +
                                  std::strerror(writer.error()));
  }
  if (picture_file) {
    // Read now, since it is renewed while the run goes on (the last frame
    // analysed). Without it the picture is still written, and the run fails
    // naming the image.
    pelorin_run::Background background;
    if (options.svg_background_path) {
      background = pelorin_run::read_background(*options.svg_background_path);
    }
    try {
      write_svg(plan, *picture, *picture_file, background.png);
    } catch (const pelorin_run::PictureFileError& e) {
      return fail(kExitFailure, e.what());
    }
    if (!background.error.empty()) return fail(kExitFailure, background.error);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // what_of names the failures a bare what() leaves vague (out of memory,
  // no thread to be had).
  const auto run_described = [](int count, char** args, program_support::StopSignals& stop) {
    try {
      return run(count, args, stop);
    } catch (...) {
      return fail(kExitFailure, pelorin_run::what_of(std::current_exception()));
    }
  };
  return program_support::program_main(
      argc, argv, run_described, [](const std::string& what) { return fail(kExitFailure, what); });
}
