// What the recorder's tests share: the programs they start (through the
// emulator in a cross build), and replay files read back line by line.
#ifndef VIDEO_SCENE_RECORD_TEST_RECORD_TEST_SUPPORT_H
#define VIDEO_SCENE_RECORD_TEST_RECORD_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace record_test {

std::vector<std::string> sim_command(const std::vector<std::string>& arguments);
std::vector<std::string> recorder_command(const std::vector<std::string>& arguments);
// pelorin-run with one VeskBlock of 640 x 480 on `channel`, logging JSON.
std::vector<std::string> vesk_block_command(int channel);

// The lines of a file, without their line feeds; `complete` tells whether
// the last one had its line feed.
std::vector<std::string> read_lines(const std::string& path, bool* complete = nullptr);
void write_lines(const std::string& path, const std::vector<std::string>& lines);

// A replay line as JSON (integers exact); fails the test on a line that is
// not one.
nlohmann::json parse_line(const std::string& line);
bool is_pause(const std::string& line);
// The lines that are not pauses, in order.
std::vector<std::string> without_pauses(const std::vector<std::string>& lines);
// The milliseconds of pause between the message line `before` and the
// message line `after` of `lines` (indices into without_pauses(lines)).
std::uint64_t pause_between(const std::vector<std::string>& lines, std::size_t before,
                            std::size_t after);

}  // namespace record_test

#endif  // VIDEO_SCENE_RECORD_TEST_RECORD_TEST_SUPPORT_H
