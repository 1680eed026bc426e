/*
 * Loops over raw read, write and lseek calls, retrying on EINTR and turning any other failure into
 * an OsError from errno. The gathering read_to_end is the callback version with a callback that
 * appends each piece to a string.
 */
#include "platform/fd_io.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kestrum {

Status<OsError> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // A short write removes only what went out, and the rest is written on the next turn.
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return Err(OsError{errno});
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return Ok{};
}

Status<OsError> read_to_end(int fd, const ReadPiece& take, std::size_t max_bytes) {
  char buffer[64 * 1024];
  // `want` never passes the bytes left under the cap, so with max_bytes 100 one read asks for at
  // most 100 and the loop then ends.
  for (std::size_t total = 0; total < max_bytes;) {
    const std::size_t want = std::min(sizeof buffer, max_bytes - total);
    const ssize_t got = ::read(fd, buffer, want);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return Err(OsError{errno});
    }
    total += static_cast<std::size_t>(got);
    // Each piece points into the stack buffer and is valid only during the call to `take`.
    take(std::string_view(buffer, static_cast<std::size_t>(got)));
  }
  return Ok{};
}

Result<std::string, OsError> read_to_end(int fd, std::size_t max_bytes) {
  std::string bytes;
  auto read = read_to_end(
      fd, [&](std::string_view piece) { bytes.append(piece); }, max_bytes);
  if (!read) return Err(read.error());
  return bytes;
}

Status<OsError> seek_to_start(int fd) {
  if (::lseek(fd, 0, SEEK_SET) < 0) return Err(OsError{errno});
  return Ok{};
}

}  // namespace kestrum
