// The installed program's folder and its replacement by a new version.
//
// An update is staged in a private folder created beside the installed one (so both lie on the
// same file system), unpacked there and then swapped with the installed folder in one atomic
// exchange of the two names: at every moment the name of the installed folder holds either the
// whole old version or the whole new one. The staging folder, which after the exchange holds the
// old version, is deleted when its owner goes, whether the update got that far or not. A run that
// ends before its owner goes (killed, or out of power) leaves its staging folder behind; the next
// start removes it (`remove_left_over_staging`). A staging folder is locked (flock) while its owner
// lives, so that the clean-up of a second run of the program never touches an update under way.
#pragma once

#include <filesystem>
#include <vector>

#include "base/result.hpp"
#include "platform/folder_swap.hpp"
#include "platform/unique_fd.hpp"

namespace kestrum::update {

// Whether `install_dir` can be replaced by an update: a real folder (not a link), holding the
// program "kestrum", which the user may write, in a folder the user may write (the two folders an
// exchange changes). A system-wide installation fails here, with a text that says so.
Status<> check_install_folder(const std::filesystem::path& install_dir);

// When its owner goes, the folder is deleted with everything in it, and then its lock goes.
class StagingFolder {
 public:
  // Creates ".kestrum-update-" and six random characters beside `install_dir`, mode 0700, locked
  // for as long as its owner lives.
  static Result<StagingFolder> create_beside(const std::filesystem::path& install_dir);

  const std::filesystem::path& path() const { return folder_.path(); }

  // A new file of the given name in the folder, open for reading and writing, mode 0600.
  Result<UniqueFd> create_file(const char* name) const;

 private:
  explicit StagingFolder(LockedFolder folder) : folder_(std::move(folder)) {}
  LockedFolder folder_;
};

// One folder that an update which never ended left beside the program's folder, and whether it
// could be removed.
using LeftOverStaging = FolderRemoval;

// Removes the staging folders left beside `install_dir`: the real folders (a link of such a name
// is passed over, never followed) named ".kestrum-update-" and six characters, owned by this
// user, that no update holds locked (one under way in another run of the program). Gives each
// folder it tried to remove, with the outcome. When the folder holding `install_dir` cannot be
// listed there is nothing to give.
std::vector<LeftOverStaging> remove_left_over_staging(const std::filesystem::path& install_dir);

// Puts the complete folder `new_version` (inside a staging folder) in the place of
// `install_dir` in one atomic exchange; the old version is left at `new_version`'s name. The new
// files are flushed to disk first, so that a crash cannot leave a half-written version behind
// the installed name. A file system that cannot exchange two names fails, changing nothing.
Status<> exchange_with_installed(const std::filesystem::path& new_version,
                                 const std::filesystem::path& install_dir);

}  // namespace kestrum::update
