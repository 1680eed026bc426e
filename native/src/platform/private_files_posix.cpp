#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fd_io.hpp"
#include "platform/os_path.hpp"
#include "platform/private_files.hpp"
#include "platform/unique_fd.hpp"

namespace kestrum {
namespace {

// Makes the rename itself durable; a folder that cannot be synced (some file systems refuse)
// still holds the new file, so that failure is not the caller's.
void sync_folder(const std::filesystem::path& folder) {
  const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) ::fsync(fd.get());
}

}  // namespace

Status<OsError> create_private_dirs(const std::filesystem::path& folder) {
  if (!os_can_name(folder.native())) return Err(OsError{EINVAL});
  std::filesystem::path current;
  for (const auto& part : folder) {
    current /= part;
    if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST) return Err(OsError{errno});
  }
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return Err(OsError{errno});
  if (!S_ISDIR(info.st_mode)) return Err(OsError{ENOTDIR});
  return Ok{};
}

Status<OsError> replace_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
  if (!os_can_name(path.native()) || !path.has_filename()) return Err(OsError{EINVAL});
  const std::filesystem::path folder =
      path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  // A hidden name beside the file, so the rename stays within one file system.
  std::string pattern = (folder / ("." + path.filename().native() + ".XXXXXX")).native();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkostemp opens a new name with O_EXCL and mode 0600: it never writes into an existing file.
  UniqueFd file(::mkostemp(name.data(), O_CLOEXEC));
  if (!file) return Err(OsError{errno});
  const std::filesystem::path temporary(name.data());
  auto failed = [&](int code) -> Status<OsError> {
    ::unlink(temporary.c_str());
    return Err(OsError{code});
  };
  if (auto written = write_all(file.get(), bytes); !written) return failed(written.error().code);
  // The bytes must be on the disk before the new name points at them.
  if (::fsync(file.get()) != 0) return failed(errno);
  if (::close(file.release()) != 0) return failed(errno);
  if (::rename(temporary.c_str(), path.c_str()) != 0) return failed(errno);
  sync_folder(folder);
  return Ok{};
}

}  // namespace kestrum
