// The host's own notes on standard error, written beside the framework's log
// records and in their format.
#ifndef PELORIN_RUN_HOST_NOTE_H
#define PELORIN_RUN_HOST_NOTE_H

#include <string>

namespace pelorin_run {

// One line with a single write, so that it never interleaves with a record
// of another thread: "pelorin-run: TEXT", or {"note":"TEXT"} beside JSON
// records, so that a reader of standard error parses every line alike.
void write_note(const std::string& text);

}  // namespace pelorin_run

#endif  // PELORIN_RUN_HOST_NOTE_H
