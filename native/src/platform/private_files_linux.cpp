#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <unistd.h>

#include <cerrno>

#include "platform/os_path.hpp"
#include "platform/private_files.hpp"

namespace kestrum {

Status<OsError> rename_without_replacing(const std::filesystem::path& from,
                                         const std::filesystem::path& to) {
  if (!os_can_name(from.native()) || !os_can_name(to.native())) return Err(OsError{EINVAL});
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return Ok{};
  }
  if (errno != EINVAL) return Err(OsError{errno});
  // A file system without RENAME_NOREPLACE: a new hard link fails on an existing name just the
  // same (and links a link itself, not what it points to); the old name goes once it stands.
  if (::link(from.c_str(), to.c_str()) != 0) return Err(OsError{errno});
  if (::unlink(from.c_str()) != 0) {
    const int error = errno;
    ::unlink(to.c_str());
    return Err(OsError{error});
  }
  return Ok{};
}

}  // namespace kestrum
