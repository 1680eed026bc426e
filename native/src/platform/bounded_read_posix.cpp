/*
 * Reads at most `max_bytes` of a file in 64 KiB chunks, through a descriptor that ReadOnlyFile
 * closes on every return. Errors come back as the last OS error text.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/bounded_read.hpp"
#include "platform/os_error.hpp"

namespace kestrum {
namespace {

class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::filesystem::path& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~ReadOnlyFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

Result<std::string> read_file_prefix(const std::filesystem::path& path, std::size_t max_bytes) {
  const ReadOnlyFile file(path);
  // A failed open leaves fd_ negative, and errno still holds the open's error here.
  if (file.fd() < 0) return Err(last_os_error_text());
  std::string bytes;
  constexpr std::size_t kChunk = 64 * 1024;
  while (bytes.size() < max_bytes) {
    const std::size_t old_size = bytes.size();
    const std::size_t want = std::min(kChunk, max_bytes - old_size);
    // The string grows before the read so ::read can fill it in place, then shrinks to what
    // arrived.
    bytes.resize(old_size + want);
    const ssize_t got = ::read(file.fd(), bytes.data() + old_size, want);
    if (got < 0) {
      // An interrupted read gives back the unfilled space and tries again.
      if (errno == EINTR) {
        bytes.resize(old_size);
        continue;
      }
      return Err(last_os_error_text());
    }
    bytes.resize(old_size + static_cast<std::size_t>(got));
    // Zero bytes means end of file. With a 10-byte cap, a longer file instead stops by size after
    // one read of 10.
    if (got == 0) break;
  }
  return bytes;
}

}  // namespace kestrum
