// A program started by a test and talked to line by line: requests go to its standard input,
// lines come back from its standard output. Standard error is collected apart. Reading waits
// at most `timeout` for a line, so a hang fails the test instead of stalling it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrum::testing {

class ChildSession {
 public:
  // Starts `program` with `args`; `environment` entries replace or add to the test's own.
  ChildSession(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& environment = {});
  ~ChildSession();  // closes its input and waits for it
  ChildSession(const ChildSession&) = delete;
  ChildSession& operator=(const ChildSession&) = delete;

  void write_line(const std::string& line);
  // The next line of standard output, or none at end of output or after `timeout`.
  std::optional<std::string> read_line(std::chrono::seconds timeout = std::chrono::seconds(120));
  void close_input();
  // Sends the child a signal (a test's stand-in for the desktop asking a program to end).
  void send_signal(int signal);
  // Closes its input, reads what is left and waits: the exit code (or 128 + signal).
  int finish();

  // Every line read so far, in order.
  const std::vector<std::string>& lines() const { return lines_; }
  std::string standard_error();

 private:
  pid_t pid_ = -1;
  int in_fd_ = -1;
  int out_fd_ = -1;
  std::filesystem::path error_file_;
  std::string buffer_;
  std::vector<std::string> lines_;
  std::optional<int> exit_code_;
};

}  // namespace kestrum::testing
