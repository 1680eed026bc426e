#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fd_io.hpp"
#include "platform/file_io.hpp"
#include "platform/os_error.hpp"
#include "platform/os_path.hpp"
#include "platform/unique_fd.hpp"

namespace kestrum {

// Each path is looked at for a NUL byte before any system call: the system would read it only up
// to that byte, and so reach another file.
Result<std::string, OsError> read_whole_file(const std::filesystem::path& path) {
  if (!os_can_name(path.native())) return Err(OsError{EINVAL});
  const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return Err(OsError{errno});
  return read_to_end(file.get());
}

Result<std::string, OsError> read_file_prefix(const std::filesystem::path& path,
                                              std::size_t max_bytes) {
  if (!os_can_name(path.native())) return Err(OsError{EINVAL});
  const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return Err(OsError{errno});
  return read_to_end(file.get(), max_bytes);
}

Status<OsError> write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
  if (!os_can_name(path.native())) return Err(OsError{EINVAL});
  UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!file) return Err(OsError{errno});
  if (auto written = write_all(file.get(), bytes); !written) return written;
  // Closing reports a write that failed late (a full disk on some file systems).
  if (::close(file.release()) != 0) return Err(OsError{errno});
  return Ok{};
}

Status<OsError> remove_file(const std::filesystem::path& path) {
  if (!os_can_name(path.native())) return Err(OsError{EINVAL});
  if (::unlink(path.c_str()) != 0) return Err(OsError{errno});
  return Ok{};
}

Result<std::string, OsError> read_regular_file(const std::filesystem::path& path) {
  if (!os_can_name(path.native())) return Err(OsError{EINVAL});
  const auto refusal = [](const struct stat& status) {
    if (S_ISDIR(status.st_mode)) return EISDIR;
    return S_ISREG(status.st_mode) ? 0 : EINVAL;
  };
  // Looked at before it is opened, because opening a device can do something by itself.
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0) return Err(OsError{errno});
  if (const int code = refusal(named)) return Err(OsError{code});
  // And again once open, in case the name changed meanwhile; O_NONBLOCK, so that a FIFO put in
  // its place does not make the open wait for a writer.
  const UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file) return Err(OsError{errno});
  struct stat opened {};
  if (::fstat(file.get(), &opened) != 0) return Err(OsError{errno});
  if (const int code = refusal(opened)) return Err(OsError{code});
  return read_to_end(file.get());
}

Result<std::string, OsError> read_standard_input() {
  return read_to_end(STDIN_FILENO);
}

Status<OsError> write_standard_output(std::string_view bytes) {
  // A closed pipe must not kill the writer before it can go on and end normally.
  ::signal(SIGPIPE, SIG_IGN);
  return write_all(STDOUT_FILENO, bytes);
}

}  // namespace kestrum
