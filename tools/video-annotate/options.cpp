/*
 * Turns the command line into an Options value, and holds the help text. CLI11 only sorts the
 * words into local strings and flags; the lambda given to parse_with then checks them in a fixed
 * order and fills the result. A value that breaks a rule here is thrown as UsageError from inside
 * that lambda.
 */
#include "options.h"

#include <CLI/CLI.hpp>

#include "program_support/cli_parse.h"
#include "video_types.h"

namespace video_annotate {

namespace {

// The video source's own bounds, so that what it took is taken here too.
constexpr std::uint64_t kMaxPixelsLimit = 2147483648ull;

using program_support::UsageError;

// The count tells an option that was left out from one given an empty value, so --video "" gets
// its own message. The result refers to the caller's string and is copied when assigned to an
// Options field.
const std::string& required(const CLI::Option* option, const std::string& value) {
  if (option->count() == 0) throw UsageError(option->get_name() + " is required");
  if (value.empty()) throw UsageError(option->get_name() + " needs a file name");
  return value;
}

}  // namespace

OptionsResult parse_options(const std::vector<std::string>& args) {
  // CLI11 holds references to these variables and writes into them during the parse, so they have
  // to live until the lambda below has read them.
  std::string video;
  std::string recording;
  std::string publications;
  std::string output;
  std::string block;
  // Kept as text, so that the conversion and its range check are done by unsigned_option and not
  // by CLI11.
  std::string max_pixels;
  bool loop = false;
  bool help = false;

  // CLI11 places the words; the values are read by the stricter rules above.
  CLI::App app("video-annotate");
  // Called without a name, this removes CLI11's built-in help flag. The flag added next is then an
  // ordinary one that sets a bool, and asking for help does not end the parse with an exception.
  app.set_help_flag();
  app.add_flag("-h,--help", help);
  // The option pointers are kept because only their count() shows whether an option was given; an
  // empty string could mean either.
  CLI::Option* video_option = app.add_option("--video", video);
  CLI::Option* recording_option = app.add_option("--recording", recording);
  CLI::Option* publications_option = app.add_option("--publications", publications);
  CLI::Option* output_option = app.add_option("--output", output);
  CLI::Option* block_option = app.add_option("--block", block);
  CLI::Option* max_pixels_option = app.add_option("--max-pixels", max_pixels);
  app.add_flag("--loop", loop);

  // The lambda captures the locals by reference, so it must not be kept beyond this call.
  return program_support::parse_with<Options>(app, args, [&] {
    Options options;
    options.help = help;
    // Returns before the required options are tested, so that --help works alone. The other fields
    // then keep their defaults.
    if (help) return options;
    // The order of these four lines decides which option is named when several are missing, since
    // the first failure throws: with no arguments at all the message is about --video.
    options.video = required(video_option, video);
    options.recording = required(recording_option, recording);
    options.publications = required(publications_option, publications);
    options.output = required(output_option, output);
    // Left out, the option leaves options.block untouched, and the choice falls to the matching of
    // the publications. An empty name is refused, so that it cannot be mistaken for that case.
    if (block_option->count() != 0) {
      if (block.empty()) throw UsageError("--block needs a block name");
      options.block = block;
    }
    options.loop = loop;
    // The default goes in first and is replaced only when the option was given. The range passed
    // for a given value starts at 1, so 0 is no way to ask for no limit.
    options.max_pixels = video_scene_sim::kDefaultMaxPixels;
    if (max_pixels_option->count() != 0) {
      options.max_pixels =
          program_support::unsigned_option("--max-pixels", max_pixels, 1, kMaxPixelsLimit);
    }
    return options;
  });
}

// The text is one fixed literal, so nothing ties its facts to the code. A change to the default
// pixel limit, to the exit statuses in main.cpp or to the options added above has to be repeated
// here by hand.
std::string usage_text() {
  return "usage: video-annotate --video FILE --recording FILE --publications FILE\n"
         "                      --output FILE.avi [--block NAME] [--loop] [--max-pixels N]\n"
         "\n"
         "Draws a run on its video: on every frame the boxes a VeskBlock published\n"
         "for that frame's scene, each in the colour pelorin-run's picture gives\n"
         "its output index and labelled with its speed in px/s, and in the top\n"
         "left corner the scene's time and the exposure limit when a block\n"
         "publishes one. Writes Motion-JPEG in AVI, of the video's size and frame\n"
         "rate, one frame per scene of the recording.\n"
         "\n"
         "  --video FILE         the video the service played (video-scene-sim --video)\n"
         "  --recording FILE     the service's --record file of that run: its k-th\n"
         "                       scene line is the video's k-th decoded frame\n"
         "  --publications FILE  pelorin-run's standard output of that run\n"
         "  --output FILE.avi    the annotated video, written to a temporary file\n"
         "                       beside it and renamed when complete\n"
         "  --block NAME         the block whose boxes are drawn (default: the one\n"
         "                       block that published boxes)\n"
         "  --loop               the recording was made with --loop: scene k is\n"
         "                       frame k modulo the video's frame count\n"
         "  --max-pixels N       refuse frames of more than N pixels, as the service\n"
         "                       does (default 8294400, 3840 x 2160)\n"
         "  -h, --help           this text\n"
         "\n"
         "Matching: a publication goes to the scene of the recording with its\n"
         "timestamp, a scene to a frame by its order. Skipped: the construction's\n"
         "boxes (no timestamp), ports other than object_pixel_velocities,\n"
         "object_bounding_boxes and exposure_limit, and the recording's lines that\n"
         "are no scene. A frame whose scene got no publication shows the last\n"
         "boxes published, marked HELD; after a cleared publication, none, marked\n"
         "OFF. The recording must be of this video: the service's tracker, run\n"
         "again over the first 100 frames, finds its scenes, and its scene times\n"
         "are the video's frame times.\n"
         "\n"
         "Exit 0 when the video is written; 2 for a bad command line or bad input\n"
         "(a file that cannot be read, a recording of another video, a\n"
         "publication of no scene in the recording, a video that ends before the\n"
         "recording); 1 when the output cannot be written or a stop signal came.\n"
         "FILE.avi is replaced only by a complete video.\n";
}

}  // namespace video_annotate
