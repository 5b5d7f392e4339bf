// A program of the project started for a test, with its standard streams
// on pipes.
#ifndef PELORIN_RUN_TEST_CHILD_PROCESS_H
#define PELORIN_RUN_TEST_CHILD_PROCESS_H

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace pelorin_run_test {

struct Outcome {
  int exit_status = -1;  // -1 when it ended by a signal
  std::string out;
  std::string err;
};

class ChildProcess {
 public:
  // Runs the built pelorin-run (through the emulator of a cross build) with
  // `arguments`, and `environment` added to the test's own.
  ChildProcess(const std::vector<std::string>& arguments,
               const std::map<std::string, std::string>& environment = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void write_input(const std::string& bytes);
  void close_input();
  // Reads until standard output holds `text`; false when the program ended
  // or the time passed first.
  bool wait_for_output(const std::string& text, std::chrono::seconds limit);
  void send_signal(int signal);
  // Closes the input, reads both streams to their end and waits; kills the
  // program if it has not ended within `limit`.
  Outcome finish(std::chrono::seconds limit);

 private:
  bool read_some(int timeout_ms);

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string out_text_;
  std::string err_text_;
};

// Runs to the end with `input` on standard input.
Outcome run_to_end(const std::vector<std::string>& arguments, const std::string& input = "",
                   const std::map<std::string, std::string>& environment = {});

// A fresh private directory, removed with what it holds when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::vector<std::string> lines_of(const std::string& text);

}  // namespace pelorin_run_test

#endif  // PELORIN_RUN_TEST_CHILD_PROCESS_H
