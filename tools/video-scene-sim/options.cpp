#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "video_scene_subscriber.h"

namespace video_scene_sim {

namespace {

constexpr int kMaxObjects = 10000;
constexpr double kMaxRate = 10000.0;
constexpr int kMaxFracBits = 31;
constexpr int kMaxWaitSubscribers = 1000;
constexpr int kMaxDropEveryMs = 86400000;

std::optional<std::uint64_t> parse_u64(const std::string& text) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<int> parse_int_in(const std::string& text, int min, int max) {
  const auto v = parse_u64(text);
  if (!v || *v < static_cast<std::uint64_t>(min) || *v > static_cast<std::uint64_t>(max)) {
    return std::nullopt;
  }
  return static_cast<int>(*v);
}

std::optional<double> parse_rate(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) {
    return std::nullopt;
  }
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v) || v <= 0.0 ||
      v > kMaxRate) {
    return std::nullopt;
  }
  return v;
}

}  // namespace

OptionsResult parse_options(const std::vector<std::string>& args) {
  OptionsResult result;
  Options options;
  bool have_channel = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> inline_value;
    if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      inline_value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    if (name == "--help" || name == "-h") {
      options.help = true;
      continue;
    }
    if (name == "--loop" || name == "--max-rate") {
      if (inline_value) {
        result.error = name + " takes no value";
        return result;
      }
      (name == "--loop" ? options.loop : options.max_rate) = true;
      continue;
    }
    const bool known = name == "--channel" || name == "--objects" || name == "--rate" ||
                       name == "--frac" || name == "--seed" || name == "--count" ||
                       name == "--replay" || name == "--wait-subscribers" ||
                       name == "--drop-every-ms";
    if (!known) {
      result.error = "unknown option " + args[i];
      return result;
    }
    std::string value;
    if (inline_value) {
      value = *inline_value;
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      result.error = name + " needs a value";
      return result;
    }
    auto bad = [&](const std::string& expected) {
      result.error = name + ": \"" + value + "\" is not " + expected;
      return result;
    };
    if (name == "--channel") {
      const auto v = parse_int_in(value, VIDEO_SCENE_SUBSCRIBER_CHANNEL_MIN,
                                  VIDEO_SCENE_SUBSCRIBER_CHANNEL_MAX);
      if (!v) return bad("a channel in 0..255");
      options.channel = *v;
      have_channel = true;
    } else if (name == "--objects") {
      const auto v = parse_int_in(value, 0, kMaxObjects);
      if (!v) return bad("a count in 0.." + std::to_string(kMaxObjects));
      options.objects = *v;
    } else if (name == "--rate") {
      const auto v = parse_rate(value);
      if (!v) return bad("a rate above 0 and at most 10000 messages a second");
      options.rate = *v;
    } else if (name == "--frac") {
      const auto v = parse_int_in(value, 0, kMaxFracBits);
      if (!v) return bad("a number of fraction bits in 0..31");
      options.frac_bits = *v;
    } else if (name == "--seed") {
      const auto v = parse_u64(value);
      if (!v) return bad("an unsigned 64-bit integer");
      options.seed = *v;
    } else if (name == "--count") {
      const auto v = parse_u64(value);
      if (!v || *v == 0) return bad("a message count of at least 1");
      options.count = *v;
    } else if (name == "--replay") {
      if (value.empty()) return bad("a file name");
      options.replay = value;
    } else if (name == "--wait-subscribers") {
      const auto v = parse_int_in(value, 0, kMaxWaitSubscribers);
      if (!v) return bad("a count in 0.." + std::to_string(kMaxWaitSubscribers));
      options.wait_subscribers = *v;
    } else if (name == "--drop-every-ms") {
      const auto v = parse_int_in(value, 1, kMaxDropEveryMs);
      if (!v) return bad("a time in 1.." + std::to_string(kMaxDropEveryMs) + " milliseconds");
      options.drop_every_ms = *v;
    }
  }
  if (!have_channel && !options.help) {
    result.error = "--channel is required";
    return result;
  }
  result.options = options;
  return result;
}

std::string usage_text() {
  return R"(Usage: video-scene-sim --channel N [--objects K] [--rate HZ] [--frac BITS]
                       [--seed S] [--count M] [--replay FILE] [--loop]
                       [--wait-subscribers K] [--max-rate] [--drop-every-ms MS]

Serves scene messages on one video channel through the Unix socket
channel-N.sock in the runtime directory: $VIDEO_SCENE_RUNTIME_DIR when set,
else $XDG_RUNTIME_DIR/video-scene, else /tmp/video-scene-UID (made with mode
0700 when missing; refused when another user owns it or group or others may
write it). Prints "serving channel N at PATH" once it accepts subscribers.

Options:
  --channel N            channel to serve, 0..255 (required)
  --objects K            generated objects, 0..10000 (default 5)
  --rate HZ              generated messages a second, above 0, at most 10000,
                         decimals allowed (default 30)
  --frac BITS            fraction bits of the fixed-point velocities and
                         boxes, 0..31 (default 15)
  --seed S               seed of the generated motion (default 1)
  --count M              stop after M messages, generated or replayed
                         (default: no limit)
  --replay FILE          send the messages of a JSON-lines file instead of
                         generated ones, waiting for every subscriber to take
                         each one; paced only by its sleep_ms lines
  --loop                 with --replay, start again after the last line
  --wait-subscribers K   wait for K subscribers before the first message,
                         0..1000 (default 1)
  --max-rate             send generated messages as fast as subscribers take
                         them (each gets the next one once its queue has
                         room); --rate then sets only the motion's step
  --drop-every-ms MS     about every MS milliseconds (0.5 to 1.5 times MS, at
                         random), close the connection of one subscriber
                         picked at random, 1..86400000; a frame already
                         started is finished first, so a subscriber never
                         sees part of one
  --help                 show this text

Generated scenes: K objects in the frame, which spans -1..1 both ways with y
pointing down, moving at constant speed and bouncing off its edges. Each box
is (x, y, w, h) with (x, y) its top-left corner, each velocity (vx, vy) in
frame units a second, both in fixed point with BITS fraction bits (clamped to
the range of 16-bit and 32-bit integers). The timestamp is the message's time
in microseconds since the Unix epoch. A subscriber that does not keep up loses
messages (whole ones) rather than slowing the others.

Replay lines, one JSON object each (blank lines are skipped):
  {"timestamp":T,"frac":F,"objects":[{"velocity":[VX,VY],"box":[B0,B1,B2,B3]}]}
  {"raw_hex":"0a0b0c"}      these bytes as one message, unchecked
  {"disconnect":true}       close every subscriber's connection
  {"sleep_ms":MS}           pause, 0..86400000
A malformed line is reported with its line number before anything is sent.

Exit status: 0 after the last message or on SIGINT/SIGTERM; 2 for a bad
command line, a malformed replay file, an untrusted runtime directory or a
channel already served.

Examples:
  video-scene-sim --channel 0
  video-scene-sim --channel 3 --objects 8 --rate 60 --count 600
  video-scene-sim --channel 1 --replay scenes.jsonl --wait-subscribers 2 --loop
  video-scene-sim --channel 2 --objects 64 --max-rate --drop-every-ms 10
)";
}

}  // namespace video_scene_sim
