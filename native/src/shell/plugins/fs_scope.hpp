// Which paths the file-system plugin may read for the page: anything within the program's own
// per-user folders (links resolved before the check), and exactly the paths that the folder
// picker answered. A relative path, or one with a ".." step, is never allowed.
#pragma once

#include <filesystem>
#include <mutex>
#include <vector>

#include "base/path_compare.hpp"

namespace kestrum::shell {

class FsScope {
 public:
  explicit FsScope(std::vector<std::filesystem::path> own_folders);

  // A path that the user chose in the picker.
  void allow_picked(const std::filesystem::path& path);

  bool allows(const std::filesystem::path& path) const;

 private:
  std::vector<std::filesystem::path> own_folders_;
  mutable std::mutex mutex_;
  PathSet picked_;
};

}  // namespace kestrum::shell
