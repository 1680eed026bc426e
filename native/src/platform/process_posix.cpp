// Child processes on POSIX systems: posix_spawnp with pipes, one poll loop for all three streams.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "platform/process.hpp"
#include "platform/unique_fd.hpp"

extern char** environ;

namespace kestrum {

std::optional<int> ExitStatus::code() const {
  if (signal_ != 0) return std::nullopt;
  return code_;
}

std::optional<int> ExitStatus::signal() const {
  if (signal_ == 0) return std::nullopt;
  return signal_;
}

std::string ExitStatus::describe() const {
  if (signal_ == 0) return fmt::format("exit status: {}", code_);
  std::string text = fmt::format("signal: {}", signal_);
  if (const char* name = ::sigabbrev_np(signal_)) text += fmt::format(" (SIG{})", name);
  if (core_dumped_) text += " (core dumped)";
  return text;
}

namespace {

struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
};

// Both ends close on exec, so children started at the same time by other threads never hold our
// pipes open; both sit above the standard descriptors, so the child's dup2 onto 0, 1 and 2 can
// never overwrite one of them (which would happen if this process had closed its own stdin).
Result<Pipe, OsError> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return Err(OsError{errno});
  Pipe pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
  for (UniqueFd* end : {&pipe.read_end, &pipe.write_end}) {
    if (end->get() > STDERR_FILENO) continue;
    const int moved = ::fcntl(end->get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0) return Err(OsError{errno});
    end->reset(moved);
  }
  return pipe;
}

Status<OsError> set_non_blocking(const UniqueFd& fd) {
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK) != 0) return Err(OsError{errno});
  return Ok{};
}

// The spawn attributes and file actions, destroyed with their owner.
class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attributes_);
  }
  ~SpawnSetup() {
    ::posix_spawnattr_destroy(&attributes_);
    ::posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attributes() { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

// While writing to the child's standard input, a child that stops reading must show up as EPIPE,
// not as a SIGPIPE that ends this whole program. The signal is blocked for this thread only, and a
// SIGPIPE our writes raised is taken off the queue before the old mask comes back.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigemptyset(&pipe_set_);
    sigaddset(&pipe_set_, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe_set_, &old_mask_);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
  }
  ~SigpipeBlock() {
    if (raised_ && !was_pending_) {
      const timespec no_wait{0, 0};
      while (::sigtimedwait(&pipe_set_, nullptr, &no_wait) < 0 && errno == EINTR) {
      }
    }
    ::pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
  }
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;

  void note_raised() { raised_ = true; }

 private:
  sigset_t pipe_set_;
  sigset_t old_mask_;
  bool was_pending_ = false;
  bool raised_ = false;
};

// Starts the child with its three standard streams connected; gives its pid.
Result<pid_t, OsError> spawn(std::string_view program, const std::vector<std::string>& arguments,
                             const Pipe* input, const Pipe& output, const Pipe& error) {
  SpawnSetup setup;
  if (input != nullptr) {
    ::posix_spawn_file_actions_adddup2(setup.actions(), input->read_end.get(), STDIN_FILENO);
  } else {
    ::posix_spawn_file_actions_addopen(setup.actions(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  ::posix_spawn_file_actions_adddup2(setup.actions(), output.write_end.get(), STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(setup.actions(), error.write_end.get(), STDERR_FILENO);

  // The child starts with no blocked signals and SIGPIPE at its default, whatever this thread has.
  sigset_t empty;
  sigemptyset(&empty);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  ::posix_spawnattr_setsigmask(setup.attributes(), &empty);
  ::posix_spawnattr_setsigdefault(setup.attributes(), &defaults);
  ::posix_spawnattr_setflags(setup.attributes(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  const std::string name(program);
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(name.c_str()));
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  // posix_spawnp searches PATH when the name holds no "/", and reports a failed exec as its result.
  const int failure =
      ::posix_spawnp(&pid, name.c_str(), setup.actions(), setup.attributes(), argv.data(), environ);
  if (failure != 0) return Err(OsError{failure});
  return pid;
}

// Moves bytes between this process and the child until both outputs reach end of file.
// Gives the first read failure, if any; the streams are closed either way.
std::optional<OsError> exchange(UniqueFd input, std::string_view input_bytes, UniqueFd output,
                                UniqueFd error, ProcessOutput& result) {
  std::optional<SigpipeBlock> sigpipe_block;
  if (input) sigpipe_block.emplace();
  std::optional<OsError> failure;
  std::size_t written = 0;
  char buffer[65536];

  auto drain = [&](UniqueFd& fd, std::string& into) {
    for (;;) {
      const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
      if (count > 0) {
        into.append(buffer, static_cast<std::size_t>(count));
        continue;
      }
      if (count < 0 && errno == EINTR) continue;
      if (count < 0 && errno == EAGAIN) return;
      if (count < 0 && !failure) failure = OsError{errno};
      fd.reset();  // end of file, or a failure that will not go away
      return;
    }
  };

  while (input || output || error) {
    pollfd polled[3];
    nfds_t count = 0;
    UniqueFd* owners[3];
    for (UniqueFd* fd : {&input, &output, &error}) {
      if (!*fd) continue;
      polled[count] = pollfd{fd->get(), static_cast<short>(fd == &input ? POLLOUT : POLLIN), 0};
      owners[count++] = fd;
    }
    if (::poll(polled, count, -1) < 0) {
      if (errno == EINTR) continue;
      if (!failure) failure = OsError{errno};
      break;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (polled[i].revents == 0) continue;
      UniqueFd& fd = *owners[i];
      if (&fd == &output) {
        drain(fd, result.standard_output);
      } else if (&fd == &error) {
        drain(fd, result.standard_error);
      } else {
        const ssize_t sent =
            ::write(fd.get(), input_bytes.data() + written, input_bytes.size() - written);
        if (sent > 0) written += static_cast<std::size_t>(sent);
        if (sent < 0 && errno == EPIPE) sigpipe_block->note_raised();
        // The child may stop reading at any time; what it did not take is simply not delivered.
        const bool retry = sent < 0 && (errno == EINTR || errno == EAGAIN);
        if (written == input_bytes.size() || (sent < 0 && !retry)) fd.reset();
      }
    }
  }
  return failure;
}

Result<ExitStatus, OsError> wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Err(OsError{errno});
  }
  if (WIFSIGNALED(status)) return ExitStatus::signaled(WTERMSIG(status), WCOREDUMP(status));
  return ExitStatus::exited(WEXITSTATUS(status));
}

}  // namespace

Result<ProcessOutput, OsError> run_process(std::string_view program,
                                           const std::vector<std::string>& arguments,
                                           std::string_view standard_input) {
  // The child is handed C strings, which end at a NUL byte: the rest would be dropped unseen.
  const auto holds_nul = [](std::string_view text) { return text.find('\0') != text.npos; };
  if (holds_nul(program) || std::any_of(arguments.begin(), arguments.end(), holds_nul)) {
    return Err(OsError{EINVAL});
  }
  std::optional<Pipe> input;
  if (!standard_input.empty()) {
    auto made = make_pipe();
    if (!made) return Err(made.error());
    input = std::move(*made);
  }
  auto output = make_pipe();
  if (!output) return Err(output.error());
  auto error = make_pipe();
  if (!error) return Err(error.error());
  for (const UniqueFd* fd :
       {input ? &input->write_end : nullptr, &output->read_end, &error->read_end}) {
    if (fd == nullptr) continue;
    if (auto status = set_non_blocking(*fd); !status) return Err(status.error());
  }

  auto pid = spawn(program, arguments, input ? &*input : nullptr, *output, *error);
  if (!pid) return Err(pid.error());
  // Only the child may hold these ends now, so end of file arrives when the child is done.
  if (input) input->read_end.reset();
  output->write_end.reset();
  error->write_end.reset();

  ProcessOutput result{ExitStatus::exited(0), {}, {}};
  const std::optional<OsError> failure =
      exchange(input ? std::move(input->write_end) : UniqueFd(), standard_input,
               std::move(output->read_end), std::move(error->read_end), result);
  auto status = wait_for(*pid);
  if (!status) return Err(status.error());
  if (failure) return Err(*failure);
  result.status = *status;
  return result;
}

}  // namespace kestrum
