#include "shell/plugins/fs_scope.hpp"

#include "platform/os_path.hpp"

namespace kestrum::shell {
namespace {

bool plain_absolute(const std::filesystem::path& path) {
  if (!path.is_absolute() || !os_can_name(path.native())) return false;
  for (const auto& part : path) {
    if (part == "..") return false;
  }
  return true;
}

bool within(const std::filesystem::path& path, const std::filesystem::path& folder) {
  return paths_equal(path, folder) || path_inside(path, folder);
}

}  // namespace

FsScope::FsScope(std::vector<std::filesystem::path> own_folders)
    : own_folders_(std::move(own_folders)) {}

void FsScope::allow_picked(const std::filesystem::path& path) {
  if (!plain_absolute(path)) return;
  std::lock_guard lock(mutex_);
  picked_.insert(path);
}

bool FsScope::allows(const std::filesystem::path& path) const {
  if (!plain_absolute(path)) return false;
  {
    std::lock_guard lock(mutex_);
    if (picked_.contains(path)) return true;
  }
  // Within the own folders by what the path really is, so that a link placed there cannot lead
  // out of them. A path that does not exist (yet) is judged by its nearest existing folder.
  std::filesystem::path resolved;
  if (auto real = canonical_form(path)) {
    resolved = std::move(*real);
  } else {
    std::error_code error;
    resolved = std::filesystem::weakly_canonical(path, error);
    if (error) return false;
  }
  for (const auto& folder : own_folders_) {
    const std::filesystem::path real_folder = canonical_form(folder).value_or(folder);
    if (within(resolved, real_folder)) return true;
  }
  return false;
}

}  // namespace kestrum::shell
