#include "platform/folder_swap.hpp"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dir_stream.hpp"
#include "platform/remove_tree.hpp"

namespace kestrum {

namespace fs = std::filesystem;

Result<LockedFolder, LockedFolderError> LockedFolder::create_in(const fs::path& parent,
                                                                std::string_view prefix) {
  using Step = LockedFolderError::Step;
  std::string name =
      (parent / (std::string(prefix) + std::string(kLockedFolderRandomLength, 'X'))).string();
  if (::mkdtemp(name.data()) == nullptr)
    return Err(LockedFolderError{Step::Create, {errno}, parent});
  auto opened = FolderHandle::open(name);
  if (!opened) {
    (void)::rmdir(name.c_str());  // still empty: nothing else can have been put in it
    return Err(LockedFolderError{Step::Open, opened.error(), fs::path(name)});
  }
  LockedFolder folder(fs::path(name), std::move(*opened));
  while (::flock(folder.handle_.fd(), LOCK_EX) != 0) {
    if (errno != EINTR) return Err(LockedFolderError{Step::Lock, {errno}, folder.path_});
  }
  // Another process's clean-up may have taken the lock in the moment between mkdtemp and flock,
  // and removed the folder: then it is gone.
  struct stat status {};
  if (::fstat(folder.handle_.fd(), &status) != 0 || status.st_nlink == 0) {
    return Err(LockedFolderError{Step::Vanished, {ENOENT}, folder.path_});
  }
  return folder;
}

LockedFolder::LockedFolder(LockedFolder&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::move(other.handle_)) {
  other.path_.clear();
}

LockedFolder::~LockedFolder() {
  if (path_.empty()) return;
  // Nothing is left to report to; whatever cannot be deleted stays in the folder, for a later
  // clean-up. The lock goes after the folder.
  (void)remove_tree(path_);
}

std::vector<FolderRemoval> remove_unlocked_folders(const fs::path& parent,
                                                   std::string_view prefix) {
  std::vector<FolderRemoval> tried;
  // Not listable: no such folder can be found there.
  DirStream listing =
      DirStream::adopt(UniqueFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
  if (!listing) return tried;
  const uid_t user = ::geteuid();
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix) || name.size() != prefix.size() + kLockedFolderRandomLength) {
      continue;
    }
    const std::string folder_name(name);
    struct stat named {};
    if (::fstatat(listing.fd(), folder_name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(named.st_mode) || named.st_uid != user) {
      continue;
    }
    // O_NOFOLLOW: a link put in its place since is not opened, so not locked or removed.
    UniqueFd folder(::openat(listing.fd(), folder_name.c_str(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened {};
    if (!folder || ::fstat(folder.get(), &opened) != 0 || opened.st_dev != named.st_dev ||
        opened.st_ino != named.st_ino) {
      continue;
    }
    // Held by its owner, in this process or another one: not left over.
    if (::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) continue;
    tried.push_back({parent / folder_name, remove_tree(parent / folder_name)});
  }
  return tried;
}

Status<OsError> flush_file_system(const fs::path& folder) {
  auto opened = FolderHandle::open(folder);
  if (!opened) return Err(opened.error());
  if (::syncfs(opened->fd()) != 0) return Err(OsError{errno});
  return Ok{};
}

Status<OsError> exchange_names(const fs::path& a, const fs::path& b) {
  // One system call swaps the two names: there is no moment without either.
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0) {
    return Err(OsError{errno});
  }
  const UniqueFd holder(::open(b.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (holder) (void)::fsync(holder.get());
  return Ok{};
}

Status<OsError> may_change_folder(const fs::path& folder) {
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return Err(OsError{errno});
  }
  return Ok{};
}

}  // namespace kestrum
