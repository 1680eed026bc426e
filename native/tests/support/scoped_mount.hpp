// A file system mounted for the length of a test; mounting needs root's powers, so a test checks
// that the mount took and skips otherwise.
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace kestrum::testing {

class ScopedMount {
 public:
  ScopedMount(const std::filesystem::path& source, const std::filesystem::path& target,
              const char* type, unsigned long flags)
      : target_(target) {
    if (::mount(source.c_str(), target.c_str(), type, flags, nullptr) != 0) error_ = errno;
  }
  ~ScopedMount() {
    if (error_ == 0) ::umount2(target_.c_str(), MNT_DETACH);
  }
  ScopedMount(const ScopedMount&) = delete;
  ScopedMount& operator=(const ScopedMount&) = delete;

  explicit operator bool() const { return error_ == 0; }
  const char* error() const { return std::strerror(error_); }

 private:
  std::filesystem::path target_;
  int error_ = 0;
};

}  // namespace kestrum::testing
