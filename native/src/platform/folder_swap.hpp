// Replacing one folder by another in one step, and the locked folders such a replacement is
// prepared in. Failures are the operating system's error (see os_error.hpp).
//
// A locked folder gets a new random name and stays locked (flock) for as long as its owner lives,
// so that the clean-up of folders that runs which never ended left behind
// (`remove_unlocked_folders`, in this process or another) passes over one still in use. Made beside
// the folder it is to replace, it lies on the same file system, where `exchange_names` swaps the
// two names in one system call: at every moment each name holds one whole folder.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/folder_handle.hpp"
#include "platform/os_error.hpp"

namespace kestrum {

// The random characters after a locked folder's prefix.
inline constexpr std::size_t kLockedFolderRandomLength = 6;

// Why a locked folder could not be made, and the folder it is about: the parent when the folder
// could not be created, the new folder otherwise.
struct LockedFolderError {
  enum class Step {
    Create,   // no new folder could be made in the parent
    Open,     // the new folder could not be opened
    Lock,     // it could not be locked
    Vanished  // another process's clean-up removed it before it was locked (ENOENT)
  };
  Step step = Step::Create;
  OsError os{};
  std::filesystem::path folder;
};

class LockedFolder {
 public:
  // Creates `prefix` and kLockedFolderRandomLength random characters in `parent`, mode 0700, never
  // reusing a name that exists, and locks it.
  static Result<LockedFolder, LockedFolderError> create_in(const std::filesystem::path& parent,
                                                           std::string_view prefix);

  LockedFolder(LockedFolder&& other) noexcept;
  LockedFolder& operator=(LockedFolder&&) = delete;
  LockedFolder(const LockedFolder&) = delete;
  LockedFolder& operator=(const LockedFolder&) = delete;
  // Deletes the folder and everything in it (what cannot be deleted stays, for a later clean-up),
  // then lets go of its lock.
  ~LockedFolder();

  const std::filesystem::path& path() const { return path_; }
  // The folder itself, open, for making entries in it.
  const FolderHandle& handle() const { return handle_; }

 private:
  LockedFolder(std::filesystem::path path, FolderHandle handle)
      : path_(std::move(path)), handle_(std::move(handle)) {}

  std::filesystem::path path_;
  FolderHandle handle_;  // holds the lock
};

// One folder that `remove_unlocked_folders` tried to remove, and whether it could.
struct FolderRemoval {
  std::filesystem::path path;
  Status<OsError> removed;
};

// Removes the locked folders of `prefix` in `parent` that their owners left behind: the real
// folders (a link of such a name is passed over, never followed) named `prefix` and
// kLockedFolderRandomLength characters, owned by this user, that nobody holds locked. Gives each
// folder it tried to remove, with the outcome; when `parent` cannot be listed there is nothing to
// give.
std::vector<FolderRemoval> remove_unlocked_folders(const std::filesystem::path& parent,
                                                   std::string_view prefix);

// Writes everything of the file system that holds `folder` to disk (a link at the end of `folder`
// is refused), so that nothing written into it can be lost to a crash after this.
Status<OsError> flush_file_system(const std::filesystem::path& folder);

// Swaps the names `a` and `b` in one system call: afterwards `a` names what `b` named, and the
// reverse. A file system that cannot exchange two names fails, changing nothing. The folder that
// holds `b` is synced after, so that the exchange itself survives a crash; that failing changes
// nothing about which is where, and is not reported.
Status<OsError> exchange_names(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether this user (by the effective ids) may add, remove and rename entries in `folder`: it
// can write and search it.
Status<OsError> may_change_folder(const std::filesystem::path& folder);

}  // namespace kestrum
