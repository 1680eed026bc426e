/*
 * Checks and replaces the installed program folder. check_install_folder runs before an update and
 * only inspects. StagingFolder wraps a LockedFolder made in the folder above the installed one
 * under a fixed prefix, and remove_left_over_staging looks there for that same prefix.
 * exchange_with_installed flushes the staged version and then swaps the two names. Every failure
 * becomes a text that begins "Cannot install the update".
 */
#include "update/install_folder.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "platform/folder_handle.hpp"
#include "platform/os_error.hpp"

namespace kestrum::update {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kStagingPrefix = ".kestrum-update-";

std::string cannot_install(const fs::path& folder, std::string_view what, const OsError& error) {
  return fmt::format("Cannot install the update: the folder \"{}\" {} ({})", folder.string(), what,
                     error.text());
}

std::string cannot_install(const OsError& error) {
  return fmt::format("Cannot install the update: {}", error.text());
}

}  // namespace

Status<> check_install_folder(const fs::path& install_dir) {
  // An empty path is reported as missing (ENOENT) instead of being passed to entry_status.
  auto status = install_dir.empty() ? Err(OsError{ENOENT}) : entry_status(install_dir);
  if (!status) return Err(cannot_install(install_dir, "cannot be read", status.error()));
  if (status->type != EntryType::Folder) {
    return Err(cannot_install(install_dir, "is not a folder", OsError{ENOTDIR}));
  }
  // The whole folder is replaced, so it must be the program's own folder and nothing else's.
  auto program = entry_status(install_dir / "kestrum");
  if (!program || program->type != EntryType::File) {
    return Err(
        cannot_install(install_dir, "does not hold the program \"kestrum\"", OsError{ENOENT}));
  }
  const fs::path parent = install_dir.parent_path();
  // The parent equals the path itself for "/" and is empty for a bare relative name such as "app".
  if (parent.empty() || parent == install_dir) {
    return Err(cannot_install(install_dir, "has no folder above it", OsError{EINVAL}));
  }
  // Exchanging two folders changes the folder that holds them; moving a folder changes its "..".
  for (const fs::path& folder : {install_dir, parent}) {
    if (auto may = may_change_folder(folder); !may) {
      return Err(cannot_install(folder, "cannot be written by this user", may.error()));
    }
  }
  return Ok{};
}

Result<StagingFolder> StagingFolder::create_beside(const fs::path& install_dir) {
  using Step = LockedFolderError::Step;
  auto folder = LockedFolder::create_in(install_dir.parent_path(), kStagingPrefix);
  if (folder) return StagingFolder(std::move(*folder));
  const LockedFolderError& error = folder.error();
  // Each failed step gets its own wording. Vanished, and any step value outside the listed cases,
  // reaches the message after the switch.
  switch (error.step) {
    case Step::Create:
      return Err(cannot_install(error.folder, "cannot hold a new folder", error.os));
    case Step::Open:
      return Err(cannot_install(error.folder, "cannot be opened", error.os));
    case Step::Lock:
      return Err(cannot_install(error.folder, "cannot be locked", error.os));
    case Step::Vanished:
      break;
  }
  return Err(cannot_install(error.folder, "was removed while it was made", error.os));
}

Result<UniqueFd> StagingFolder::create_file(const char* name) const {
  auto file = folder_.handle().create_file(name, 0600);
  if (!file) return Err(cannot_install(file.error()));
  return std::move(*file);
}

Status<> exchange_with_installed(const fs::path& new_version, const fs::path& install_dir) {
  // Flushing must come first, or after the exchange the installed name could hold files not yet on
  // disk.
  if (auto flushed = flush_file_system(new_version); !flushed) {
    return Err(cannot_install(flushed.error()));
  }
  if (auto exchanged = exchange_names(new_version, install_dir); !exchanged) {
    return Err(
        cannot_install(install_dir, "cannot be exchanged for the new version", exchanged.error()));
  }
  return Ok{};
}

// Uses the same prefix that create_beside names its folders with.
std::vector<LeftOverStaging> remove_left_over_staging(const fs::path& install_dir) {
  // Not listable: no staging folder can be found there, and the program works on without.
  return remove_unlocked_folders(install_dir.parent_path(), kStagingPrefix);
}

}  // namespace kestrum::update
