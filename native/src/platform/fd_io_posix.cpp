#include "update/fd_io.hpp"

#include <unistd.h>

#include <cerrno>

#include "platform/os_error.hpp"

namespace kestrum::update {

Status<> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return Err(last_os_error_text());
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return Ok{};
}

}  // namespace kestrum::update
