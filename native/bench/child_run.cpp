/*
 * Runs a command as a child process with its standard input taken from a file, and reports its
 * wall time from just before the fork until it is reaped, its peak resident memory and whether it
 * exited with 0. Its standard output is either discarded or read back through a pipe, in whole or
 * up to a 64 KiB prefix. It also includes small helpers that read the load averages and take a
 * median.
 */
#include "child_run.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>

namespace kestrum::bench {

constexpr std::size_t kFirstPart = 65536;

ChildRun run_timed(const std::vector<std::string>& command, ChildOutput output,
                   const std::optional<std::string>& input_file) {
  ChildRun run;
  // Everything the child needs is made before the fork: the parent may have threads.
  std::vector<char*> argv;
  // These pointers point into `command`, which stays alive until execvp has run.
  for (const std::string& part : command)
    argv.push_back(const_cast<char*>(part.c_str()));
  argv.push_back(nullptr);
  const std::string input = input_file.value_or("/dev/null");
  int pipe_fds[2] = {-1, -1};
  // If the pipe cannot be made, the run is returned with ok false and no child is started.
  if (output != ChildOutput::Discarded && ::pipe2(pipe_fds, O_CLOEXEC) != 0) return run;

  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    const int in = ::open(input.c_str(), O_RDONLY);
    const int out = output == ChildOutput::Discarded ? ::open("/dev/null", O_WRONLY) : pipe_fds[1];
    // A failed redirection exits with 126 and a failed exec with 127. Either one gives ok false.
    if (in < 0 || out < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0) {
      std::_Exit(126);
    }
    ::execvp(argv[0], argv.data());
    std::_Exit(127);
  }
  if (output != ChildOutput::Discarded) {
    ::close(pipe_fds[1]);
    char buffer[65536];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
      auto room = static_cast<std::size_t>(n);
      if (output == ChildOutput::FirstPart) {
        // Reading goes on after the limit is reached, so the child never blocks on a full pipe.
        // For example, with 60000 bytes kept and 10000 read, only 5536 are appended, and after
        // that nothing more.
        room = std::min(room, kFirstPart - std::min(kFirstPart, run.output.size()));
      }
      run.output.append(buffer, room);
    }
    ::close(pipe_fds[0]);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || ::wait4(child, &status, 0, &usage) != child) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // ru_maxrss comes from the child's own rusage, as wait4 returns it.
  run.peak_kib = usage.ru_maxrss;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  // For an even count this returns the upper of the two middle values, for example {1,2,3,4} gives
  // 3. An empty list gives 0.
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace kestrum::bench
