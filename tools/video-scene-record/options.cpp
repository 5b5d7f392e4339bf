/*
 * Turns the command line into Options in two steps: CLI11 sorts the words into plain strings, then
 * a function handed to parse_with checks and converts them. Keeping the values as text until then
 * leaves the number rules to parse_integer and parse_seconds. A value that breaks a rule raises
 * UsageError, and a count or duration left out keeps its default in Options.
 */
#include "options.h"

#include <limits>

#include <CLI/CLI.hpp>

#include "program_support/cli_parse.h"
#include "program_support/strict_number.h"
#include "video_scene_subscriber.h"

namespace video_scene_record {

namespace {

// Longer than any recording anyone waits for, and still exact in the clock.
constexpr double kMaxDurationSeconds = 1e9;

using program_support::UsageError;

// The bounds go through unsigned 64-bit, so min must not be negative. The cast back to T loses
// nothing for a value within them, since both bounds are themselves of type T.
template <typename T>
T parse_integer(const std::string& option, const std::string& text, T min, T max) {
  return static_cast<T>(program_support::unsigned_option(
      option, text, static_cast<std::uint64_t>(min), static_cast<std::uint64_t>(max)));
}

double parse_seconds(const std::string& option, const std::string& text) {
  const auto value = program_support::parse_decimal(text);
  // Written as !(x > 0.0), the test also refuses a NaN, which x <= 0.0 would let through. Exactly
  // 1e9 is still accepted; in nanoseconds that is 1e18, below the 9.2e18 a signed 64-bit count
  // holds.
  if (!value || !(*value > 0.0) || *value > kMaxDurationSeconds) {
    throw UsageError(option + " needs a number of seconds above 0, not \"" + text + "\"");
  }
  return *value;
}

}  // namespace

OptionsResult parse_options(const std::vector<std::string>& args) {
  std::string channel;
  std::string output;
  std::string count;
  std::string duration;
  bool help = false;

  // CLI11 places the words; the values are read by the stricter rules above.
  CLI::App app("video-scene-record");
  // Called without a name, this removes CLI11's own help option, which would end the parse by an
  // exception; --help then becomes a plain flag.
  app.set_help_flag();
  app.add_flag("-h,--help", help);
  CLI::Option* channel_option = app.add_option("--channel", channel);
  CLI::Option* output_option = app.add_option("--output", output);
  CLI::Option* count_option = app.add_option("--count", count);
  CLI::Option* duration_option = app.add_option("--duration", duration);

  return program_support::parse_with<Options>(app, args, [&] {
    Options options;
    options.help = help;
    // Ahead of the checks for required options, so that --help works alone.
    if (help) return options;
    if (channel_option->count() == 0) throw UsageError("--channel is required");
    if (output_option->count() == 0) throw UsageError("--output is required");
    options.channel = parse_integer<int>("--channel", channel, VIDEO_SCENE_SUBSCRIBER_CHANNEL_MIN,
                                         VIDEO_SCENE_SUBSCRIBER_CHANNEL_MAX);
    // An output given as empty text passes the count test above, so it needs a test of its own.
    if (output.empty()) throw UsageError("--output needs a file name");
    options.output = output;
    // count() tells an option left out from one given with an empty value; the string alone looks
    // the same in both cases.
    if (count_option->count() != 0) {
      options.count = parse_integer<std::uint64_t>("--count", count, 1,
                                                   std::numeric_limits<std::uint64_t>::max());
    }
    if (duration_option->count() != 0) {
      options.duration_seconds = parse_seconds("--duration", duration);
    }
    return options;
  });
}

// The text is fixed: the range 0 to 255 is written out here and does not follow the channel
// constants that parse_options uses.
std::string usage_text() {
  return "usage: video-scene-record --channel N --output FILE [--count M] [--duration SECONDS]\n"
         "\n"
         "Subscribes to the video scene service's channel N through the subscriber\n"
         "library and writes every message it receives to FILE as a replay file\n"
         "that video-scene-sim --replay FILE sends again. Built against the\n"
         "platform's declarations alone, it runs on the camera with the camera's\n"
         "own libraries.\n"
         "\n"
         "  --channel N         the channel, 0 to 255\n"
         "  --output FILE       the replay file, created or emptied at the start\n"
         "  --count M           end after M messages\n"
         "  --duration SECONDS  end this long after the first subscription is in\n"
         "                      force; the attempts before it do not count\n"
         "                      (default: no limit)\n"
         "  -h, --help          this text\n"
         "\n"
         "Each message becomes one line, written and flushed at once:\n"
         "  a scene, read through the scene library, with the integers it holds\n"
         "    {\"timestamp\":T,\"frac\":F,\"objects\":[{\"velocity\":[VX,VY],\"box\":[B0,B1,B2,B3]}]}\n"
         "    (a property the message lacks is left out; other properties are not kept);\n"
         "  a message the scene library cannot read: {\"raw_hex\":\"...\"}, its bytes;\n"
         "  {\"sleep_ms\":MS} before a line, for the time since the one before;\n"
         "  {\"disconnect\":true} where the service went away.\n"
         "Without a service it tries again every second, and goes on recording\n"
         "once the service is back.\n"
         "\n"
         "SIGINT, SIGTERM or SIGHUP end it with every line written; exit 0. Exit 1\n"
         "when FILE cannot be written or no subscriber can be made; exit 2 for a\n"
         "bad command line.\n";
}

}  // namespace video_scene_record
