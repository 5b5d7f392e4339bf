// Checks on a finished pelorin-run that the end-to-end tests share.
#ifndef VESK_SYSTEM_E2E_RUN_CHECKS_H
#define VESK_SYSTEM_E2E_RUN_CHECKS_H

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pelorin_output.h"
#include "programs.h"

namespace vesk_system {

// The texts pelorin-run logged, each at level 1. Any other line on its
// standard error (a sanitizer's report among them) fails the test, except
// the host's own notes (a silent run is noted in plain text even when the
// log is JSON).
inline std::vector<std::string> logged_texts(const ChildProcess& run) {
  const auto err = run.lines(Stream::err);
  std::vector<std::string> foreign;
  for (const auto& line : lines_not_records(err)) {
    // The host's own note on a silent run, a JSON line beside the records.
    if (line.rfind("{\"note\":\"no scene published for ", 0) != 0) foreign.push_back(line);
  }
  EXPECT_EQ(foreign, std::vector<std::string>{});
  std::vector<std::string> texts;
  for (const auto& record : parse_log_records(err)) {
    EXPECT_EQ(record.level, 1) << record.text;
    texts.push_back(record.text);
  }
  return texts;
}

// A speeds publication of a scene with objects in it.
inline bool is_speeds_line(const std::string& line) {
  const auto publication = parse_publication(line);
  return publication && publication->is_speeds() && !publication->values.empty();
}

}  // namespace vesk_system

#endif  // VESK_SYSTEM_E2E_RUN_CHECKS_H
