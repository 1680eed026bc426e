#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/os_error.hpp"
#include "platform/temp_file.hpp"

namespace kestrum {

Result<TempFile> TempFile::create() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) return Err(os_error_text(error));
  std::string pattern = (folder / ".tmpXXXXXX").native();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkstemp picks an unused random name and opens it with O_EXCL and mode 0600.
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return Err(last_os_error_text());
  return TempFile(std::filesystem::path(name.data()), fd);
}

TempFile::TempFile(TempFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_), removed_(other.removed_) {
  other.fd_ = -1;
  other.removed_ = true;
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::move(other.path_);
    fd_ = other.fd_;
    removed_ = other.removed_;
    other.fd_ = -1;
    other.removed_ = true;
  }
  return *this;
}

TempFile::~TempFile() {
  remove();
}

Status<> TempFile::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return Err(last_os_error_text());
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return Ok{};
}

void TempFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void TempFile::remove() {
  close();
  if (!removed_) ::unlink(path_.c_str());
  removed_ = true;
}

}  // namespace kestrum
