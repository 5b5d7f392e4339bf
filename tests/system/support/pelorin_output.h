// pelorin-run with the plug-in's VeskBlock, and what it writes, read by the
// tests' one reader of its lines (vesk_test/pelorin_lines.h):
//
//   ChildProcess run(vesk_block_command(3, {"--duration", "20"}), {{"VIDEO_SCENE_RUNTIME_DIR", dir}});
//   auto speeds = parse_publication(line);   // nothing for a line of another kind
//   auto record = parse_log_record(line);    // record->text keeps its "\n"
#ifndef VESK_SYSTEM_SUPPORT_PELORIN_OUTPUT_H
#define VESK_SYSTEM_SUPPORT_PELORIN_OUTPUT_H

#include <string>
#include <vector>

#include "vesk_test/pelorin_lines.h"

namespace vesk_system {

using vesk_test::count_records;
using vesk_test::lines_not_records;
using LogRecord = vesk_test::JsonLogRecord;
using vesk_test::parse_log_record;
using vesk_test::parse_log_records;
using vesk_test::parse_publication;
using vesk_test::parse_publications;
using vesk_test::Publication;

// pelorin-run (through the emulator) making one VeskBlock of 640 x 480
// without the debug box on `channel`, logging JSON, then `extra` options.
std::vector<std::string> vesk_block_command(int channel, const std::vector<std::string>& extra = {});

inline constexpr int kFrameWidth = 640;
inline constexpr int kFrameHeight = 480;

}  // namespace vesk_system

#endif  // VESK_SYSTEM_SUPPORT_PELORIN_OUTPUT_H
