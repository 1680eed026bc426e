#include "update/install_folder.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <stdio.h>  // renameat2
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "platform/dir_stream.hpp"
#include "platform/os_error.hpp"
#include "platform/remove_tree.hpp"

namespace kestrum::update {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kStagingPrefix = ".kestrum-update-";
constexpr std::size_t kStagingRandomLength = 6;  // mkdtemp's "XXXXXX"

std::string cannot_install(const fs::path& folder, std::string_view what, int error) {
  return fmt::format("Cannot install the update: the folder \"{}\" {} ({})", folder.string(), what,
                     os_error_text(error));
}

}  // namespace

Status<> check_install_folder(const fs::path& install_dir) {
  struct stat status {};
  if (install_dir.empty() || ::lstat(install_dir.c_str(), &status) != 0) {
    return Err(cannot_install(install_dir, "cannot be read", install_dir.empty() ? ENOENT : errno));
  }
  if (!S_ISDIR(status.st_mode)) return Err(cannot_install(install_dir, "is not a folder", ENOTDIR));
  // The whole folder is replaced, so it must be the program's own folder and nothing else's.
  struct stat program {};
  if (::lstat((install_dir / "kestrum").c_str(), &program) != 0 || !S_ISREG(program.st_mode)) {
    return Err(cannot_install(install_dir, "does not hold the program \"kestrum\"", ENOENT));
  }
  const fs::path parent = install_dir.parent_path();
  if (parent.empty() || parent == install_dir) {
    return Err(cannot_install(install_dir, "has no folder above it", EINVAL));
  }
  // Exchanging two folders changes the folder that holds them; moving a folder changes its "..".
  for (const fs::path& folder : {install_dir, parent}) {
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
      return Err(cannot_install(folder, "cannot be written by this user", errno));
    }
  }
  return Ok{};
}

Result<StagingFolder> StagingFolder::create_beside(const fs::path& install_dir) {
  std::string name = (install_dir.parent_path() /
                      (std::string(kStagingPrefix) + std::string(kStagingRandomLength, 'X')))
                         .string();
  if (::mkdtemp(name.data()) == nullptr) {
    return Err(cannot_install(install_dir.parent_path(), "cannot hold a new folder", errno));
  }
  UniqueFd lock(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!lock) {
    const int error = errno;
    (void)::rmdir(name.c_str());  // still empty: nothing else can have been put in it
    return Err(cannot_install(fs::path(name), "cannot be opened", error));
  }
  StagingFolder folder(fs::path(name), std::move(lock));
  while (::flock(folder.lock_.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return Err(cannot_install(folder.path_, "cannot be locked", errno));
  }
  // Another run's clean-up may have taken the lock in the moment between mkdtemp and flock, and
  // removed the folder: then it is gone.
  struct stat status {};
  if (::fstat(folder.lock_.get(), &status) != 0 || status.st_nlink == 0) {
    return Err(cannot_install(folder.path_, "was removed while it was made", ENOENT));
  }
  return folder;
}

StagingFolder::StagingFolder(StagingFolder&& other) noexcept
    : path_(std::move(other.path_)), lock_(std::move(other.lock_)) {
  other.path_.clear();
}

StagingFolder::~StagingFolder() {
  if (path_.empty()) return;
  // Nothing is left to report to: after a failed update these are partial files, after a good
  // one the old version. Either way the installed program is complete; whatever cannot be
  // deleted stays in this hidden folder, for the next start to remove. The lock goes after the
  // folder.
  (void)remove_tree(path_);
}

Result<UniqueFd> StagingFolder::create_file(const char* name) const {
  UniqueFd fd(
      ::open((path_ / name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return Err(fmt::format("Cannot install the update: {}", last_os_error_text()));
  return fd;
}

Status<> exchange_with_installed(const fs::path& new_version, const fs::path& install_dir) {
  UniqueFd staged(::open(new_version.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!staged || ::syncfs(staged.get()) != 0) {
    return Err(fmt::format("Cannot install the update: {}", last_os_error_text()));
  }
  // One system call swaps the two names: there is no moment without a complete version.
  if (::renameat2(AT_FDCWD, new_version.c_str(), AT_FDCWD, install_dir.c_str(), RENAME_EXCHANGE) !=
      0) {
    return Err(cannot_install(install_dir, "cannot be exchanged for the new version", errno));
  }
  // Make the exchange itself durable; a failure here changes nothing about which version is in
  // place, so it is not reported.
  UniqueFd parent(::open(install_dir.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parent) (void)::fsync(parent.get());
  return Ok{};
}

std::vector<LeftOverStaging> remove_left_over_staging(const fs::path& install_dir) {
  std::vector<LeftOverStaging> tried;
  const fs::path parent = install_dir.parent_path();
  // Not listable: no staging folder can be found there, and the program works on without.
  DirStream listing =
      DirStream::adopt(UniqueFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
  if (!listing) return tried;
  const uid_t user = ::geteuid();
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(kStagingPrefix) ||
        name.size() != kStagingPrefix.size() + kStagingRandomLength) {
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
    // Held by an update under way, in this run or another one: not left over.
    if (::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) continue;
    tried.push_back({parent / folder_name, remove_tree(parent / folder_name)});
  }
  return tried;
}

}  // namespace kestrum::update
