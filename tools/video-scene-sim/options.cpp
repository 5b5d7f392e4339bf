/*
 * Turns the argument list into a checked Options, or into a single line of error text, and holds
 * the help text. Two tables, one of options with a value and one of flags, drive the registration
 * with CLI11, so most of the work of adding an option is adding a row. Each row's Apply function
 * runs twice per accepted option: first as a check that writes into a throwaway Options, then to
 * store the value in the real one. Rules that span several options are applied only after the
 * whole line has been parsed, and are skipped when help is asked for.
 */
#include "options.h"

#include <functional>

#include <CLI/CLI.hpp>

#include "program_support/strict_number.h"
#include "video_scene_subscriber.h"

namespace video_scene_sim {

namespace {

// The refusal text for this limit is built from the constant, but usage_text() spells the same
// number out by hand, so the two have to be changed together.
constexpr int kMaxObjects = 10000;
// Written out again as a literal in the --rate refusal and in usage_text(); a new limit has to
// reach all three places.
constexpr double kMaxRate = 10000.0;
// The --frac refusal and usage_text() both repeat this bound as the literal 0..31.
constexpr int kMaxFracBits = 31;
constexpr int kMaxWaitSubscribers = 1000;
// One day in milliseconds: 24 * 60 * 60 * 1000.
constexpr int kMaxDropEveryMs = 86400000;
// One day too, but in seconds, the unit of --stall-timeout.
constexpr int kMaxStallTimeout = 86400;
// 2147483648, which is one more than a 32-bit int can hold, hence the 64-bit unsigned shift;
// written as 1 << 31 the constant would not have this value.
constexpr std::uint64_t kMaxMaxPixels = 1ull << 31;

// Values are read here rather than by CLI11's conversions, which take
// "0x10", "010" (octal) and "1e3" as numbers.
std::optional<std::uint64_t> parse_u64(const std::string& text) {
  return program_support::parse_unsigned(text);
}

// Both bounds must be zero or more: they are cast to unsigned, and a min of -1 would turn into the
// largest 64-bit value and leave an empty range.
std::optional<int> parse_int_in(const std::string& text, int min, int max) {
  const auto v = program_support::parse_unsigned(text, static_cast<std::uint64_t>(min),
                                                 static_cast<std::uint64_t>(max));
  if (!v) return std::nullopt;
  // Since max is itself an int, a value held to that bound narrows without loss.
  return static_cast<int>(*v);
}

std::optional<double> parse_rate(const std::string& text) {
  const auto v = program_support::parse_decimal(text);
  // Zero is excluded because the service divides by the rate to get its period (1.0 / rate). The
  // upper end is included: 10000 passes, 10000.5 does not.
  if (!v || *v <= 0.0 || *v > kMaxRate) return std::nullopt;
  return v;
}

// Stores one option's value; returns what the value should have been when it
// is not one.
using Apply = std::function<std::optional<std::string>(const std::string& value, Options&)>;

// One row of the table that parse_options() registers. The text Apply returns is placed after "is
// not", so it has to be a noun phrase such as "a channel in 0..255".
struct ValueOption {
  const char* name;
  const char* value_name;  // as --help writes it, for CLI11's "missing" message
  // Must give the same answer for the same text whatever the Options passed in, since it is called
  // once on a scratch object and again on the real one.
  Apply apply;
};

// An integer option within [min, max], kept in `field` (an int, or an
// optional one).
template <typename Field>
Apply int_in(Field Options::*field, int min, int max, const std::string& expected) {
  // Captures by copy, because the returned function runs long after int_in() has ended; a
  // reference to `expected` or `field` would dangle by then.
  return [=](const std::string& v, Options& o) -> std::optional<std::string> {
    const auto n = parse_int_in(v, min, max);
    if (!n) return expected;
    // The same assignment serves both kinds of field: a plain int is overwritten, and an optional
    // one becomes engaged, which is how the service tells that --drop-every-ms or --stall-timeout
    // was given at all.
    o.*field = *n;
    return std::nullopt;
  };
}

// A file name option, kept in `field`.
Apply file_name(std::optional<std::string> Options::*field) {
  return [=](const std::string& v, Options& o) -> std::optional<std::string> {
    // Only the empty name is refused here, so an engaged file option holds at least one character.
    // Whether the file exists or can be opened is not looked at.
    if (v.empty()) return "a file name";
    o.*field = v;
    return std::nullopt;
  };
}

// Builds the table afresh on each call and returns it by value; whoever keeps an Apply beyond the
// table's life needs a copy of it.
std::vector<ValueOption> value_options() {
  return {
      {"--channel", "N",
       int_in(&Options::channel, VIDEO_SCENE_SUBSCRIBER_CHANNEL_MIN,
              VIDEO_SCENE_SUBSCRIBER_CHANNEL_MAX, "a channel in 0..255")},
      {"--objects", "K",
       int_in(&Options::objects, 0, kMaxObjects, "a count in 0.." + std::to_string(kMaxObjects))},
      {"--rate", "HZ",
       [](const std::string& v, Options& o) -> std::optional<std::string> {
         const auto r = parse_rate(v);
         // The value is left as it was on this path: an Apply writes to the Options only once the
         // text has been accepted.
         if (!r) return "a rate above 0 and at most 10000 messages a second";
         o.rate = *r;
         return std::nullopt;
       }},
      {"--frac", "BITS",
       int_in(&Options::frac_bits, 0, kMaxFracBits, "a number of fraction bits in 0..31")},
      {"--seed", "S",
       [](const std::string& v, Options& o) -> std::optional<std::string> {
         const auto n = parse_u64(v);
         if (!n) return "an unsigned 64-bit integer";
         o.seed = *n;
         return std::nullopt;
       }},
      {"--count", "M",
       [](const std::string& v, Options& o) -> std::optional<std::string> {
         const auto n = parse_u64(v);
         // Zero is refused rather than taken as "no limit", which is expressed by leaving the
         // option out. The service stops once sent_ >= count, so a count of 0 would end the run
         // before its first message.
         if (!n || *n == 0) return "a message count of at least 1";
         o.count = *n;
         return std::nullopt;
       }},
      {"--max-pixels", "N",
       [](const std::string& v, Options& o) -> std::optional<std::string> {
         const auto n = parse_u64(v);
         // Both ends are checked here by hand, as the upper limit does not fit the int bounds of
         // int_in(). 2147483648 is accepted, 2147483649 is not.
         if (!n || *n == 0 || *n > kMaxMaxPixels) {
           return "a pixel count in 1.." + std::to_string(kMaxMaxPixels);
         }
         o.max_pixels = *n;
         return std::nullopt;
       }},
      {"--replay", "FILE", file_name(&Options::replay)},
      {"--video", "FILE", file_name(&Options::video)},
      {"--frame-out", "FILE.png", file_name(&Options::frame_out)},
      {"--record", "FILE", file_name(&Options::record)},
      {"--wait-subscribers", "K",
       int_in(&Options::wait_subscribers, 0, kMaxWaitSubscribers,
              "a count in 0.." + std::to_string(kMaxWaitSubscribers))},
      {"--drop-every-ms", "MS",
       int_in(&Options::drop_every_ms, 1, kMaxDropEveryMs,
              "a time in 1.." + std::to_string(kMaxDropEveryMs) + " milliseconds")},
      {"--stall-timeout", "SECONDS",
       int_in(&Options::stall_timeout_s, 1, kMaxStallTimeout,
              "a time in 1.." + std::to_string(kMaxStallTimeout) + " seconds")},
  };
}

// A switch without a value, bound straight to a bool member of Options; there is nothing to check,
// so it needs no Apply.
struct FlagOption {
  const char* name;
  bool Options::*field;
};

// CLI11 splits a name at the comma, so the last row answers to both --help and -h while setting
// one field.
constexpr FlagOption kFlags[] = {
    {"--loop", &Options::loop},
    {"--max-rate", &Options::max_rate},
    {"--probe", &Options::probe},
    {"--help,-h", &Options::help},
};

}  // namespace

// On any failure the function returns with `error` filled and `options` never assigned; on success
// it is the other way round.
OptionsResult parse_options(const std::vector<std::string>& args) {
  OptionsResult result;
  // Declared before `app`, which keeps references into it: the callbacks and the flags write here
  // while app.parse() runs, so it has to stay in place until then.
  Options options;
  CLI::App app("video-scene-sim");
  // --help prints usage_text() as it is written, not CLI11's own text.
  app.set_help_flag();
  // As users expect of a program's options: the last of a repeated option
  // counts, and a flag takes no value ("--loop=yes" is refused).
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // CLI11 copies these defaults into an option at the moment it is added, so both have to be set
  // before the two loops below.
  app.option_defaults()->disable_flag_override();
  for (const ValueOption& option : value_options()) {
    // A copy, since the table lives only as long as this loop while the two functions below are
    // first called in app.parse().
    const Apply apply = option.apply;
    // Each occurrence is checked, the last one stored.
    app.add_option_function<std::string>(option.name, [apply, &options](const std::string& v) {
         // The result can be ignored: CLI11 runs the check below before this callback, and the
         // same text has then already passed the same Apply.
         apply(v, options);
       })
        ->type_name(option.value_name)
        ->check(CLI::Validator(
            [apply](std::string& v) -> std::string {
              // Takes the write that comes with checking, so that an occurrence which is later
              // overridden or refused leaves no trace in the real options. As every occurrence is
              // checked, "--channel 999 --channel 3" is refused although its last value is valid.
              Options scratch;
              const auto expected = apply(v, scratch);
              // CLI11 reads an empty string as acceptance and anything else as the error. For
              // "--channel 300" the text is: "300" is not a channel in 0..255.
              return expected ? "\"" + v + "\" is not " + *expected : std::string();
            },
            ""));
  }
  for (const FlagOption& flag : kFlags) {
    // Adding --help works only because set_help_flag() above removed CLI11's own help flag; with
    // both present, the name would clash and CLI11 would throw here, outside the try block.
    app.add_flag(flag.name, options.*flag.field);
  }
  try {
    // The vector form of parse() pops its arguments off the end, so {"--channel", "3"} has to be
    // handed over as {"3", "--channel"}. In the original order the value would be met before its
    // option.
    std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them from the back
    // Unknown options, stray words and missing values are reported by exceptions as well, all of
    // them derived from ParseError.
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    result.error = e.what();
    // One line on standard error, whatever an argument held.
    for (char& c : result.error) {
      // The message can quote an argument, and an argument can contain line breaks: a value of
      // "1", a newline and "2" is shown as "1 2".
      if (c == '\n' || c == '\r') c = ' ';
    }
    return result;
  }
  // Counts occurrences instead of comparing with the default, because giving the default value
  // explicitly still matters: with --video, "--rate 30" makes the service pace by that rate, while
  // leaving it out paces a file by its frames' own positions.
  options.frac_given = app.count("--frac") > 0;
  options.rate_given = app.count("--rate") > 0;
  // Kept local, unlike the two above: it serves only the check that --max-pixels comes with
  // --video, which the value alone cannot tell when it equals the default.
  const bool max_pixels_given = app.count("--max-pixels") > 0;
  // Lets "--help" work on its own, without --channel. A malformed value beside it is still
  // refused, since that was found during parsing.
  if (!options.help) {
    const char* error = nullptr;
    // The checks form one chain, so the first rule broken is the only one reported.
    if (options.video && options.replay) {
      error = "--video and --replay exclude each other";
    } else if ((options.probe || options.frame_out || max_pixels_given) && !options.video) {
      // Names the first offender in a fixed order: with both --probe and --frame-out but no
      // --video, the message is about --probe. The last text is reached only when --max-pixels
      // alone led here.
      error = options.probe       ? "--probe needs --video"
              : options.frame_out ? "--frame-out needs --video"
                                  : "--max-pixels needs --video";
    } else if (options.channel < 0 && !options.probe) {
      // A negative channel can only be the initial -1, as parse_int_in() yields no negative
      // number. A probe is let through because it serves nothing; by this point it is known to
      // have its --video.
      error = "--channel is required";
    }
    if (error != nullptr) {
      result.error = error;
      return result;
    }
  }
  // Assigned only after the last check, so a caller never receives options that break one of the
  // rules above.
  result.options = options;
  return result;
}
// Limits and defaults appear here as plain text, tied to nothing: a change to a constant above, or
// to an initial value in Options such as rate = 30.0, has to be repeated by hand.
std::string usage_text() {
  // A raw string, so line breaks and column spacing are printed exactly as they stand. It starts
  // right after the opening parenthesis to avoid a blank first line, and a closing parenthesis
  // directly followed by a double quote anywhere in the text would end it early.
  return R"(Usage: video-scene-sim --channel N [--objects K] [--rate HZ] [--frac BITS]
                       [--seed S] [--count M] [--replay FILE] [--loop]
                       [--wait-subscribers K] [--max-rate] [--drop-every-ms MS]
                       [--stall-timeout SECONDS] [--record FILE]
       video-scene-sim --channel N --video FILE [--frame-out FILE.png]
                       [--max-pixels N] [--rate HZ] [--frac BITS] [--count M]
                       [--loop] ...
       video-scene-sim --video FILE --probe [--max-pixels N]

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
                         each one; paced only by its sleep_ms lines; a line
                         of at most 64 MiB, the file of any length. It is
                         checked whole first, then read again line by line
                         at each pass: memory follows its longest line, not
                         its length. An input that cannot be read twice (a
                         FIFO, a pipe, a device) is read once and kept in
                         memory, at most 256 MiB of it
  --video FILE           send one scene per decoded frame of FILE (a video
                         file, or a camera device such as /dev/video0): the
                         moving objects a tracker finds in it; paced at the
                         file's frame rate unless --rate or --max-rate is
                         given; fraction bits 13 unless --frac is given.
                         A container's frame rate is taken within 0.1..1000
                         frames a second; outside it (or with none) frames
                         are 1/25 s apart, with a note on standard error.
                         Loaded from video-scene-sim-video.so beside the
                         program, only for --video
  --max-pixels N         with --video, refuse (exit 2, before serving) a
                         video whose frames have more than N pixels,
                         1..2147483648 (default 8294400, 3840 x 2160)
  --probe                with --video, print "WIDTH HEIGHT FPS" of FILE and
                         exit (no --channel needed); exit 1 when that line
                         cannot be written
  --frame-out FILE.png   with --video, keep FILE.png holding the last frame
                         sent: renewed at most once a second and at exit,
                         written whole and renamed; FILE.png must be missing,
                         a regular file or a symbolic link to one (written
                         through it), anything else is refused with exit 2
  --loop                 with --replay or --video, start again after the end
  --wait-subscribers K   wait for K subscribers before the first message,
                         0..1000 (default 1)
  --max-rate             send generated scenes or a video's frames as fast as
                         subscribers take them (the next one once some
                         subscriber's queue has room), and as fast as they
                         are made while no subscriber is connected (with
                         --wait-subscribers 0, or after the last one left);
                         --rate then sets only the motion's step
  --drop-every-ms MS     about every MS milliseconds (0.5 to 1.5 times MS, at
                         random), close the connection of one subscriber
                         picked at random, 1..86400000; a frame already
                         started is finished first, so a subscriber never
                         sees part of one
  --stall-timeout SECONDS
                         with --replay, drop a subscriber that has taken
                         nothing for SECONDS, 1..86400 (default: wait for it;
                         a stalled subscriber is named on standard error
                         after 5 s, and every 30 s while it lasts)
  --record FILE          also write every message the source produces to
                         FILE (created or emptied at the start) as a replay
                         file: scene lines holding the very integers sent,
                         raw_hex lines for bytes that are no scene,
                         disconnect lines, and sleep_ms lines for the pacing
                         (a replay's own pauses, the schedule of generated
                         scenes, a video's frame times); each line is
                         written whole as it goes, so
                         a killed run keeps every line. Each message goes
                         in once, whatever a subscriber loses; the single
                         connections --drop-every-ms closes are not in it.
                         --replay FILE sends the same messages again.
                         The same file as --replay or --video (or, for
                         --frame-out, as --video) is refused with exit 2
  --help                 show this text

Generated scenes: K objects in the frame, which spans -1..1 both ways with y
pointing down, moving at constant speed and bouncing off its edges. Each box
is (x, y, w, h) with (x, y) its top-left corner, each velocity (vx, vy) in
frame units a second, both in fixed point with BITS fraction bits (clamped to
the range of 16-bit and 32-bit integers). The timestamp is the message's time
in microseconds since the Unix epoch. A subscriber that does not keep up loses
messages (whole ones) rather than slowing the others.

Video scenes: moving objects are what differs from a learned model of the
static background (shadows, specks and objects under 0.08 % of the frame
left out), followed from frame to frame with a constant-velocity Kalman
filter on each box centre; an object is reported from its third frame in a
row and dropped after five frames unseen, and objects keep their order in
the scene. Velocities are in frame units a second of the video's own time,
whatever the pacing. Timestamps advance by each frame's position in the
video (from a device: its capture time) and keep increasing with --loop.
Values clamped to fit their integer type are counted in one line on
standard error at exit.

Replay lines, one JSON object each (blank lines are skipped):
  {"timestamp":T,"frac":F,"objects":[{"velocity":[VX,VY],"box":[B0,B1,B2,B3]}]}
  {"raw_hex":"0a0b0c"}      these bytes as one message, unchecked
  {"disconnect":true}       close every subscriber's connection
  {"sleep_ms":MS}           pause, 0..86400000
A malformed line is reported with its line number before anything is sent.

Exit status: 0 after the last message or on SIGINT/SIGTERM/SIGHUP (also while a
video's read waits on a FIFO); 2 for a bad command line, a malformed replay
file, a video that cannot be opened or decoded, or whose frames are larger
than --max-pixels (or no video support), a --record file that cannot be
created, an output that is an input, a --frame-out that is no regular file,
an untrusted runtime directory or a channel already served; 1 when the
--record file or the --probe line cannot be written, or when a replay line
changed after the check no longer reads (its line named; lines added after
the check are not sent).

Examples:
  video-scene-sim --channel 0
  video-scene-sim --channel 3 --objects 8 --rate 60 --count 600
  video-scene-sim --channel 1 --replay scenes.jsonl --wait-subscribers 2 --loop
  video-scene-sim --channel 2 --objects 64 --max-rate --drop-every-ms 10
  video-scene-sim --channel 1 --video walk.avi --frame-out /tmp/frame.png
  video-scene-sim --video walk.avi --probe
  video-scene-sim --channel 4 --count 300 --record run.jsonl
)";
}

}  // namespace video_scene_sim
