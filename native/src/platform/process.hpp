// Running a child program and collecting what it says.
//
// `run_process` starts a program by name through the search path (or by path, when the name holds
// a "/"), with its arguments passed one by one and no shell in between, so no argument can change
// what runs. It writes the given bytes to the child's standard input and closes it (with none, the
// child sees end of input at once), reads standard output and standard error whole and
// concurrently (a child that fills both pipes cannot block on us), and waits for the child to end,
// with no time-out. The outputs are raw bytes; decoding them is the caller's business.
//
// A program that could not be started is an error value (`OsError`, e.g. "No such file or
// directory (os error 2)"); a program that ran and failed is a normal result whose `ExitStatus`
// does not succeed. A program name or argument holding a NUL byte is refused with EINVAL before
// anything starts: the system would read it only up to that byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/os_error.hpp"

namespace kestrum {

// How a child ended: with an exit code, or killed by a signal.
class ExitStatus {
 public:
  static ExitStatus exited(int code) { return ExitStatus(code, 0, false); }
  static ExitStatus signaled(int signal, bool core_dumped = false) {
    return ExitStatus(0, signal, core_dumped);
  }

  // Exit code 0.
  bool success() const { return signal_ == 0 && code_ == 0; }
  // The exit code, when the child exited on its own.
  std::optional<int> code() const;
  // The signal that ended the child, if one did.
  std::optional<int> signal() const;
  // For logs: "exit status: 0", "signal: 9 (SIGKILL)", "signal: 6 (SIGABRT) (core dumped)".
  std::string describe() const;

  bool operator==(const ExitStatus&) const = default;

 private:
  ExitStatus(int code, int signal, bool core_dumped)
      : code_(code), signal_(signal), core_dumped_(core_dumped) {}
  int code_;
  int signal_;
  bool core_dumped_;
};

struct ProcessOutput {
  ExitStatus status;
  std::string standard_output;
  std::string standard_error;
};

// Runs `program` with `arguments` (not including the program's own name) and waits for it.
// Fails only when the program cannot be started (not found, not executable, out of resources)
// or, rarely, when its pipes cannot be read; the child is always waited for.
Result<ProcessOutput, OsError> run_process(std::string_view program,
                                           const std::vector<std::string>& arguments,
                                           std::string_view standard_input = {});

}  // namespace kestrum
