/*
 * Runs a program as a child process, with stdin and stdout on pipes and stderr in a temporary
 * file, so a test can talk to it line by line. write_line feeds input, and read_line splits
 * buffered output into lines and records them in lines_. finish closes input, drains output, reaps
 * the child and caches its exit code. The destructor calls finish.
 */
#include "support/child_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace kestrum::testing {

ChildSession::ChildSession(const std::filesystem::path& program,
                           const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& environment) {
  // Copies environ into a map, so a key in `environment` replaces the inherited value instead of
  // appearing twice. Entries without '=' are dropped.
  std::map<std::string, std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const auto eq = text.find('=');
    if (eq != std::string::npos) env[text.substr(0, eq)] = text.substr(eq + 1);
  }
  for (const auto& [key, value] : environment)
    env[key] = value;
  std::vector<std::string> env_texts;
  for (const auto& [key, value] : env)
    env_texts.push_back(key + "=" + value);
  std::vector<char*> envp;
  for (auto& text : env_texts)
    envp.push_back(text.data());
  envp.push_back(nullptr);

  std::vector<std::string> argv_texts{program.string()};
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& text : argv_texts)
    argv.push_back(text.data());
  argv.push_back(nullptr);

  // mkstemp fills in the XXXXXX and opens the file. Its name is kept for standard_error and for
  // unlinking in the destructor.
  char error_name[] = "/tmp/kestrum-child-stderr-XXXXXX";
  const int error_fd = ::mkstemp(error_name);
  error_file_ = error_name;
  int in_pipe[2];
  int out_pipe[2];
  // O_CLOEXEC keeps the parent's pipe ends out of the child. The dup2 copies onto 0, 1 and 2 do
  // not carry the flag, so only those survive the exec.
  if (error_fd < 0 || ::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot set up the child's pipes");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, error_fd, 2);
  const int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(error_fd);
  in_fd_ = in_pipe[1];
  out_fd_ = out_pipe[0];
  if (rc != 0)
    throw std::runtime_error(std::string("cannot start ") + argv[0] + ": " + std::strerror(rc));
  ::signal(SIGPIPE, SIG_IGN);
}

ChildSession::~ChildSession() {
  finish();
  if (out_fd_ >= 0) ::close(out_fd_);
  ::unlink(error_file_.c_str());
}

void ChildSession::write_line(const std::string& line) {
  const std::string text = line + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(in_fd_, text.data() + done, text.size() - done);
    // With SIGPIPE ignored, a write after the child closed its input returns an error instead of
    // ending the test process, and that error becomes this exception.
    if (n <= 0) throw std::runtime_error("the child does not read its input");
    done += static_cast<std::size_t>(n);
  }
}

std::optional<std::string> ChildSession::read_line(std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto end = buffer_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      lines_.push_back(line);
      return line;
    }
    if (out_fd_ < 0) return std::nullopt;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd fd{out_fd_, POLLIN, 0};
    // A timeout or an interrupted poll loops back to the deadline check, which then returns
    // nothing.
    if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[4096];
    const ssize_t n = ::read(out_fd_, chunk, sizeof chunk);
    // End of file or a read error closes the output. Text after the last newline stays in buffer_
    // and is never returned.
    if (n <= 0) {
      ::close(out_fd_);
      out_fd_ = -1;
      continue;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

void ChildSession::close_input() {
  if (in_fd_ >= 0) ::close(in_fd_);
  in_fd_ = -1;
}

void ChildSession::send_signal(int signal) {
  if (!exit_code_) ::kill(pid_, signal);
}

int ChildSession::finish() {
  if (exit_code_) return *exit_code_;
  close_input();
  // Drains the remaining output before waitpid, so a child blocked writing to a full pipe can
  // still exit.
  while (read_line()) {
  }
  int status = 0;
  ::waitpid(pid_, &status, 0);
  // A child killed by a signal reports 128 plus the signal number, e.g. 143 for SIGTERM (15), as a
  // shell does.
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return *exit_code_;
}

std::string ChildSession::standard_error() {
  std::ifstream in(error_file_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace kestrum::testing
