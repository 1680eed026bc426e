#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "platform/os_path.hpp"
#include "platform/own_files.hpp"
#include "platform/private_files.hpp"

namespace kestrum {
namespace {

using Kind = OwnEntryError::Kind;

OwnEntryError os_failure(int code) {
  return {Kind::Os, OsError{code}};
}

// One plain name inside the folder, never a path that could lead out of it.
bool is_entry_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         os_can_name(name);
}

// What is wrong with a file that would be appended to, if anything.
std::optional<Kind> file_unfit(const struct stat& info) {
  if (S_ISLNK(info.st_mode)) return Kind::Link;
  if (!S_ISREG(info.st_mode)) return Kind::NotRegularFile;
  if (info.st_uid != ::geteuid()) return Kind::OtherUser;
  if (info.st_nlink > 1) return Kind::OtherNames;
  return std::nullopt;
}

}  // namespace

Status<OsError> OwnFile::append(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd_.get(), bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return Err(OsError{errno});
    }
    size_ += static_cast<std::uint64_t>(put);
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return Ok{};
}

// The descriptor once it is open: the entry is looked at again through it, as the name may have
// been given to something else between the first look and the open.
Result<OwnFile, OwnEntryError> OwnFolder::take(UniqueFd fd) {
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return Err(os_failure(errno));
  if (const auto unfit = file_unfit(info)) return Err(OwnEntryError{*unfit});
  // Opened without blocking so that nothing in the file's place could make the open wait; writes
  // to the regular file that it is block as they always do.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return Err(os_failure(errno));
  }
  return OwnFile(std::move(fd), static_cast<std::uint64_t>(info.st_size));
}

Result<OwnFolder, OwnEntryError> OwnFolder::open(const std::filesystem::path& folder) {
  if (!os_can_name(folder.native())) return Err(os_failure(EINVAL));
  // "logs/" names the folder "logs": the last component is the one that must not be a link.
  std::filesystem::path own = folder;
  if (!own.has_filename() && own.has_parent_path()) own = own.parent_path();
  const std::filesystem::path above = own.has_parent_path() ? own.parent_path() : ".";
  const std::string name = own.filename().native();
  if (!is_entry_name(name)) return Err(os_failure(EINVAL));

  if (auto made = create_private_dirs(above); !made) return Err(os_failure(made.error().code));
  const UniqueFd parent(::open(above.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent) return Err(os_failure(errno));
  if (::mkdirat(parent.get(), name.c_str(), 0700) != 0 && errno != EEXIST) {
    return Err(os_failure(errno));
  }
  // O_NOFOLLOW: a link in the folder's place is refused, not followed to wherever it points.
  UniqueFd fd(
      ::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    // Linux answers ELOOP or ENOTDIR for a link, depending on where it points.
    const int code = errno;
    struct stat named {};
    if (::fstatat(parent.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(named.st_mode)) {
      return Err(OwnEntryError{Kind::Link});
    }
    return Err(os_failure(code));
  }
  // O_DIRECTORY made sure that it is a folder; whose it is, only its metadata tell.
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return Err(os_failure(errno));
  if (info.st_uid != ::geteuid()) return Err(OwnEntryError{Kind::OtherUser});
  return OwnFolder(std::move(fd));
}

Result<OwnFile, OwnEntryError> OwnFolder::open_file(std::string_view name) const {
  if (!is_entry_name(name)) return Err(os_failure(EINVAL));
  const std::string entry(name);
  // Looked at before it is opened: opening a device can do something by itself.
  struct stat named {};
  if (::fstatat(fd_.get(), entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0) {
    if (const auto unfit = file_unfit(named)) return Err(OwnEntryError{*unfit});
  } else if (errno != ENOENT) {
    return Err(os_failure(errno));
  }
  // O_NOFOLLOW refuses a link put in its place meanwhile; O_NONBLOCK keeps a FIFO from making
  // the open wait for a reader; O_NOCTTY keeps a terminal from becoming ours.
  UniqueFd fd(::openat(
      fd_.get(), entry.c_str(),
      O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
  if (!fd) return Err(errno == ELOOP ? OwnEntryError{Kind::Link} : os_failure(errno));
  return take(std::move(fd));
}

Result<OwnFile, OwnEntryError> OwnFolder::create_file(std::string_view name) const {
  if (!is_entry_name(name)) return Err(os_failure(EINVAL));
  const std::string entry(name);
  // O_EXCL: only a new file is taken; with O_CREAT it also refuses a link, dangling or not.
  UniqueFd fd(::openat(
      fd_.get(), entry.c_str(),
      O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
      0600));
  if (!fd) return Err(os_failure(errno));
  return take(std::move(fd));
}

Status<OsError> OwnFolder::remove_file(std::string_view name) const {
  if (!is_entry_name(name)) return Err(OsError{EINVAL});
  const std::string entry(name);
  // unlinkat removes the entry itself: a link is removed, never what it points to.
  if (::unlinkat(fd_.get(), entry.c_str(), 0) != 0 && errno != ENOENT) return Err(OsError{errno});
  return Ok{};
}

}  // namespace kestrum
