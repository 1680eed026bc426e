// The one owner of an open folder listing (DIR*), which owns the descriptor it was made from:
// closed when the owner goes, never copied.
#pragma once

#include <dirent.h>

#include <cerrno>
#include <utility>

#include "platform/unique_fd.hpp"

namespace kestrum {

class DirStream {
 public:
  DirStream() = default;
  ~DirStream() { reset(); }
  DirStream(const DirStream&) = delete;
  DirStream& operator=(const DirStream&) = delete;
  DirStream(DirStream&& other) noexcept : dir_(std::exchange(other.dir_, nullptr)) {}
  DirStream& operator=(DirStream&& other) noexcept {
    if (this != &other) {
      reset();
      dir_ = std::exchange(other.dir_, nullptr);
    }
    return *this;
  }

  // Takes over `fd` on success; on failure the descriptor is closed, the stream stays empty and
  // errno tells why.
  static DirStream adopt(UniqueFd fd) {
    DirStream stream;
    stream.dir_ = ::fdopendir(fd.get());
    if (stream.dir_ != nullptr) {
      fd.release();
    } else {
      const int error = errno;
      fd.reset();
      errno = error;
    }
    return stream;
  }

  explicit operator bool() const { return dir_ != nullptr; }
  DIR* get() const { return dir_; }
  int fd() const { return ::dirfd(dir_); }
  void reset() {
    if (dir_ != nullptr) ::closedir(dir_);
    dir_ = nullptr;
  }

 private:
  DIR* dir_ = nullptr;
};

}  // namespace kestrum
