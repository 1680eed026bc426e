/*
 * Starts an Xvfb server and blocks until it reports, through a pipe, the display number it picked;
 * name() then gives that number as ":<n>". The write end of the pipe is passed to Xvfb by number
 * on its command line, so it must stay open across the spawn, while the read end is closed in the
 * child. The child's stdout and stderr go to /dev/null. The destructor sends SIGTERM and waits for
 * the child.
 */
#include "xvfb_display.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace kestrum::shell::testing {

XvfbDisplay::XvfbDisplay() {
  int ready[2];
  if (::pipe(ready) != 0) throw std::runtime_error("pipe failed");
  // Xvfb writes the display number it chose to the descriptor given by -displayfd, once it
  // accepts connections: the signal that it is ready.
  const std::string fd = std::to_string(ready[1]);
  std::vector<std::string> args = {"Xvfb",        "-displayfd", fd,    "-screen", "0",
                                   "1024x768x24", "-nolisten",  "tcp", "-noreset"};
  std::vector<char*> argv;
  for (auto& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, ready[0]);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const int rc = ::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ready[1]);
  if (rc != 0) {
    ::close(ready[0]);
    throw std::runtime_error(std::string("cannot start Xvfb (Debian's xvfb): ") +
                             std::strerror(rc));
  }
  std::string number;
  char c = 0;
  // Reads one byte at a time up to the newline. For output "99\n", number becomes "99" and name_
  // becomes ":99".
  while (::read(ready[0], &c, 1) == 1 && c != '\n')
    number.push_back(c);
  ::close(ready[0]);
  if (number.empty()) throw std::runtime_error("Xvfb ended before it opened a display");
  name_ = ":" + number;
}

XvfbDisplay::~XvfbDisplay() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

}  // namespace kestrum::shell::testing
