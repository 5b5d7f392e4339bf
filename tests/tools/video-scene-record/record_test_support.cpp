/*
 * Builds the command lines that the recorder's tests start, and reads and writes the replay files
 * they compare. Program paths come from macros that the build must define. The pause helpers all
 * go through parse_line, so a line that is not a JSON object fails the running test wherever it
 * turns up.
 */
#include "record_test_support.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "vesk_test/child_process.h"

namespace record_test {

std::vector<std::string> sim_command(const std::vector<std::string>& arguments) {
  return vesk_test::program_command(VIDEO_SCENE_SIM_PATH, arguments);
}

std::vector<std::string> recorder_command(const std::vector<std::string>& arguments) {
  return vesk_test::program_command(VIDEO_SCENE_RECORD_PATH, arguments);
}

std::vector<std::string> vesk_block_command(int channel) {
  return vesk_test::program_command(
      PELORIN_RUN_PATH, {"--plugin", VESK_PLUGIN_PATH, "--block", "VeskBlock", "--set",
                         "width=640", "--set", "height=480", "--set",
                         "channel_num=" + std::to_string(channel), "--set", "debug_box=false",
                         "--log-format", "json"});
}

// The file is read whole, because splitting it into lines loses whether the last one was ended. A
// file that is missing or empty gives no lines and counts as complete, so callers can poll before
// it exists.
std::vector<std::string> read_lines(const std::string& path, bool* complete) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  if (complete) *complete = all.empty() || all.back() == '\n';
  return vesk_test::lines_of(all);
}

void write_lines(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary);
  for (const auto& line : lines) out << line << '\n';
  ASSERT_TRUE(out.good()) << path;
}

nlohmann::json parse_line(const std::string& line) {
  // With exceptions off, bad text gives a discarded value, which is no object. The test is marked
  // as failed but goes on.
  nlohmann::json value = nlohmann::json::parse(line, nullptr, false);
  EXPECT_TRUE(value.is_object()) << "not a replay line: " << line;
  return value;
}

bool is_pause(const std::string& line) { return parse_line(line).contains("sleep_ms"); }

std::vector<std::string> without_pauses(const std::vector<std::string>& lines) {
  std::vector<std::string> messages;
  for (const auto& line : lines) {
    if (!is_pause(line)) messages.push_back(line);
  }
  return messages;
}

// Counts the messages passed so far and adds up the pauses met while that count is above before
// and at most after. For the lines a, 250, b, 400, c, indices 0 and 1 give 250, and 0 and 2 give
// 650. Pauses ahead of the first message never count. If after is the number of messages, pauses
// behind the last one are included.
std::uint64_t pause_between(const std::vector<std::string>& lines, std::size_t before,
                            std::size_t after) {
  std::uint64_t total = 0;
  std::size_t message = 0;
  for (const auto& line : lines) {
    const nlohmann::json value = parse_line(line);
    if (!value.contains("sleep_ms")) {
      ++message;
      continue;
    }
    // A pause after message `before` (1-based count past it) and before `after`.
    if (message > before && message <= after) total += value["sleep_ms"].get<std::uint64_t>();
  }
  return total;
}

}  // namespace record_test
