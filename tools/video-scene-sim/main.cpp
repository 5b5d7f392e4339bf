// video-scene-sim: the stand-in scene service.
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "message_record.h"
#include "options.h"
#include "replay_file.h"
#include "service.h"
#include "service_socket.h"
#include "signal_watcher.h"

namespace {

constexpr int kExitUsage = 2;

int fail(const std::string& message, int status) {
  std::cerr << "video-scene-sim: " << message << std::endl;
  return status;
}

int run(int argc, char** argv) {
  using namespace video_scene_sim;
  const OptionsResult parsed = parse_options(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.options) {
    return fail(parsed.error + " (see --help)", kExitUsage);
  }
  const Options& options = *parsed.options;
  if (options.help) {
    std::cout << usage_text();
    return 0;
  }

  // Checked whole before the socket exists, so that nothing is ever sent
  // from a file with a bad line in it.
  ReplayFile replay;
  if (options.replay) {
    std::ifstream in(*options.replay);
    if (!in) return fail("cannot read replay file " + *options.replay, kExitUsage);
    replay = parse_replay(in);
    if (replay.error_line != 0) {
      return fail(*options.replay + ":" + std::to_string(replay.error_line) +
                      ": malformed line: " + replay.error,
                  kExitUsage);
    }
  }

  std::optional<MessageRecord> record;
  if (options.record) {
    try {
      record.emplace(*options.record);
    } catch (const std::runtime_error& e) {
      return fail(e.what(), kExitUsage);
    }
  }

  SignalWatcher signals;
  std::unique_ptr<ServiceSocket> socket;
  try {
    socket = std::make_unique<ServiceSocket>(options.channel);
  } catch (const StartError& e) {
    return fail(e.what(), kExitUsage);
  }
  std::printf("serving channel %d at %s\n", options.channel, socket->path().c_str());
  std::fflush(stdout);

  Service service(options, *socket, signals);
  if (record) service.record_to(*record);
  if (options.replay) {
    service.run_replay(replay.entries);
  } else {
    service.run_generated();
  }
  if (record && (service.record_failed() || !record->close())) return fail(record->error(), 1);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    return fail(e.what(), 1);
  }
}
