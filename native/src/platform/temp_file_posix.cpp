/*
 * Creates the temporary file through mkostemp, then ties the file's life to the object: a move
 * hands ownership over, and destruction or move assignment deletes whatever file the object still
 * holds.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fd_io.hpp"
#include "platform/os_error.hpp"
#include "platform/temp_file.hpp"

namespace kestrum {

Result<TempFile> TempFile::create() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) return Err(os_error_text(error));
  // mkostemp rewrites the six X characters in place, so the pattern is copied into a writable,
  // NUL-terminated buffer.
  std::string pattern = (folder / ".tmpXXXXXX").native();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkstemp picks an unused random name and opens it with O_EXCL and mode 0600.
  UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd) return Err(last_os_error_text());
  return TempFile(std::filesystem::path(name.data()), std::move(fd));
}

TempFile::TempFile(TempFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::move(other.fd_)), removed_(other.removed_) {
  // The moved-from object is marked removed so that its destructor leaves alone the file this
  // object now owns.
  other.removed_ = true;
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    // The file this object held is deleted before it takes over the other's.
    remove();
    path_ = std::move(other.path_);
    fd_ = std::move(other.fd_);
    removed_ = other.removed_;
    other.removed_ = true;
  }
  return *this;
}

TempFile::~TempFile() {
  remove();
}

Status<> TempFile::write_all(std::string_view bytes) {
  if (auto written = kestrum::write_all(fd_.get(), bytes); !written) {
    return Err(written.error().text());
  }
  return Ok{};
}

void TempFile::remove() {
  close();
  if (!removed_) ::unlink(path_.c_str());
  removed_ = true;
}

}  // namespace kestrum
