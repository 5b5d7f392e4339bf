// pelorin-run: loads block libraries, makes one block or a graph of them and
// runs the framework loop for it, writing the publications as JSON lines.
#include <signal.h>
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
#include "options.h"
#include "payload_table.h"
#include "pelorin/host.h"
#include "pelorin/pelorin.h"
#include "picture_background.h"
#include "picture_data.h"
#include "picture_file.h"
#include "plot_request.h"
#include "publication_writer.h"
#include "signal_watcher.h"
#include "svg_picture.h"
#include "write_all.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int fail(int status, const std::string& message) {
  std::fprintf(stderr, "pelorin-run: %s\n", message.c_str());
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

int run(int argc, char** argv) {
  pelorin_run::block_stop_signals();
  // A reader that went away shows as a failed write (EPIPE), not as a silent
  // death that would skip the block's destructor.
  ::signal(SIGPIPE, SIG_IGN);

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
  std::unique_ptr<pelorin_run::PictureFile> picture_file;
  std::unique_ptr<pelorin_run::PictureData> picture;
  if (options.svg_path) {
    // Made empty at start, the picture would destroy the image it is to be
    // drawn over.
    if (options.svg_background_path &&
        pelorin_run::same_file(*options.svg_path, *options.svg_background_path)) {
      return fail(kExitUsage, "--svg " + *options.svg_path + " and --svg-background " +
                                  *options.svg_background_path +
                                  " are the same file: the picture would overwrite its "
                                  "background");
    }
    try {
      picture_file = std::make_unique<pelorin_run::PictureFile>(*options.svg_path);
    } catch (const pelorin_run::PictureFileError& e) {
      return fail(kExitUsage, e.what());
    }
    picture = std::make_unique<pelorin_run::PictureData>();
  }

  pelorin_run::GraphPlan plan;
  if (options.graph_path) {
    try {
      plan = pelorin_run::read_graph_file(*options.graph_path);
    } catch (const pelorin_run::GraphFileError& e) {
      return fail(kExitUsage, e.what());
    }
  } else {
    plan = one_block_graph(options);
  }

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
    return fail(e.status(), e.what());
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
  pelorin_run::LoopEnd end;
  try {
    end = pelorin_run::run_framework_loop(*graph, text_target, writer, text_input, limits,
                                          &log_watch);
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
  try {
    return run(argc, argv);
  } catch (...) {
    return fail(kExitFailure, pelorin_run::what_of(std::current_exception()));
  }
}
