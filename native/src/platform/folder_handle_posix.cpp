/*
 * Implements the folder handle with the POSIX *at calls, each name resolved against the handle's
 * open descriptor. One helper reads an entry without following a link, both from the working
 * directory and below a handle, and every folder open shares one flag set.
 */
#include "platform/folder_handle.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace kestrum {
namespace {

// A mode has exactly one file type, so at most one test matches, and a FIFO, socket or device
// stays Other. For a regular file of mode 0100644 this gives File and 0644.
EntryStatus status_from(const struct stat& info) {
  EntryType type = EntryType::Other;
  if (S_ISDIR(info.st_mode)) type = EntryType::Folder;
  if (S_ISREG(info.st_mode)) type = EntryType::File;
  if (S_ISLNK(info.st_mode)) type = EntryType::Link;
  return {type, static_cast<unsigned>(info.st_mode & 0777)};
}

Result<EntryStatus, OsError> status_at(int folder, const char* name) {
  struct stat info {};
  if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return Err(OsError{errno});
  return status_from(info);
}

// O_NOFOLLOW: a link at the name is refused, not entered; O_DIRECTORY: so is anything but a folder.
constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

Result<EntryStatus, OsError> entry_status(const std::filesystem::path& path) {
  return status_at(AT_FDCWD, path.c_str());
}

Result<FolderHandle, OsError> FolderHandle::open(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), kOpenFolder));
  if (!fd) return Err(OsError{errno});
  return FolderHandle(std::move(fd));
}

Result<FolderHandle, MakeFolderError> FolderHandle::make_folder(const std::string& name,
                                                                unsigned mode) const {
  // EEXIST is let through so that a standing folder is reused; a file or link standing there is
  // then refused by the open below and reported as Step::Open.
  if (::mkdirat(fd_.get(), name.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
    return Err(MakeFolderError{MakeFolderError::Step::Make, OsError{errno}});
  }
  UniqueFd fd(::openat(fd_.get(), name.c_str(), kOpenFolder));
  if (!fd) return Err(MakeFolderError{MakeFolderError::Step::Open, OsError{errno}});
  return FolderHandle(std::move(fd));
}

Result<UniqueFd, OsError> FolderHandle::create_file(const std::string& name, unsigned mode) const {
  UniqueFd fd(::openat(fd_.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       static_cast<mode_t>(mode)));
  if (!fd) return Err(OsError{errno});
  return fd;
}

Status<OsError> FolderHandle::set_mode(unsigned mode) const {
  if (::fchmod(fd_.get(), static_cast<mode_t>(mode)) != 0) return Err(OsError{errno});
  return Ok{};
}

Result<EntryStatus, OsError> FolderHandle::status_of(const std::string& relative) const {
  // Only the last component is left unfollowed; links in the earlier components of `relative` are
  // followed.
  return status_at(fd_.get(), relative.c_str());
}

}  // namespace kestrum
