// An open folder, and the folders and files made inside it by name. Every name is one component
// below the open folder and none is ever followed through a link, so nothing made through a handle
// lands outside the folder it was opened on, whatever is renamed or linked meanwhile. Modes are the
// permission bits, less the process's umask where an entry is created. Failures are the operating
// system's error (see os_error.hpp).
#pragma once

#include <filesystem>
#include <string>

#include "base/result.hpp"
#include "platform/os_error.hpp"
#include "platform/unique_fd.hpp"

namespace kestrum {

enum class EntryType { Folder, File, Link, Other };

// What stands at a name, not following a link there.
struct EntryStatus {
  EntryType type = EntryType::Other;
  unsigned permissions = 0;  // the mode's permission bits (0777)
};

// What stands at `path`; a link at its end is given as a link, not followed.
Result<EntryStatus, OsError> entry_status(const std::filesystem::path& path);

// Why `FolderHandle::make_folder` failed: the folder could not be made, or, standing (made now
// or before), not opened.
struct MakeFolderError {
  enum class Step { Make, Open };
  Step step = Step::Make;
  OsError os{};
};

class FolderHandle {
 public:
  FolderHandle() = default;
  // Opens the folder at `path`; a link at its end is refused (ENOTDIR or ELOOP), not followed.
  static Result<FolderHandle, OsError> open(const std::filesystem::path& path);
  explicit FolderHandle(UniqueFd fd) : fd_(std::move(fd)) {}

  explicit operator bool() const { return static_cast<bool>(fd_); }
  int fd() const { return fd_.get(); }

  // The folder `name` inside this one, made with `mode` when missing. A name that stands for
  // anything but a folder (a link to one included) is refused, never entered.
  Result<FolderHandle, MakeFolderError> make_folder(const std::string& name, unsigned mode) const;
  // A new file `name` with `mode`, open for reading and writing. Whatever already stands under
  // the name (a link included, dangling or not) is refused with EEXIST and left as it was.
  Result<UniqueFd, OsError> create_file(const std::string& name, unsigned mode) const;
  // Sets this folder's own permission bits (no umask applies).
  Status<OsError> set_mode(unsigned mode) const;
  // What stands at `relative` (names joined by "/") below this folder, not following a link at its
  // end.
  Result<EntryStatus, OsError> status_of(const std::string& relative) const;

 private:
  UniqueFd fd_;
};

}  // namespace kestrum
