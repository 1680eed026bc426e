#include "update/install_folder.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <stdio.h>  // renameat2
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/os_error.hpp"
#include "platform/remove_tree.hpp"

namespace kestrum::update {

namespace fs = std::filesystem;

namespace {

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
  std::string name = (install_dir.parent_path() / ".kestrum-update-XXXXXX").string();
  if (::mkdtemp(name.data()) == nullptr) {
    return Err(cannot_install(install_dir.parent_path(), "cannot hold a new folder", errno));
  }
  return StagingFolder(fs::path(name));
}

StagingFolder::StagingFolder(StagingFolder&& other) noexcept : path_(std::move(other.path_)) {
  other.path_.clear();
}

StagingFolder::~StagingFolder() {
  if (path_.empty()) return;
  // Nothing is left to report to: after a failed update these are partial files, after a good
  // one the old version. Either way the installed program is complete; whatever cannot be
  // deleted stays in this hidden folder.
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

}  // namespace kestrum::update
