#include "platform/os_path.hpp"

#include <system_error>
#include <vector>

namespace kestrum {

bool exists_following_links(const std::filesystem::path& path) {
  if (!os_can_name(path.native())) return false;
  std::error_code error;
  return std::filesystem::exists(path, error);
}

std::optional<std::filesystem::path> canonical_form(const std::filesystem::path& path) {
  if (!os_can_name(path.native())) return std::nullopt;
  std::error_code error;
  auto canonical = std::filesystem::canonical(path, error);
  if (error) return std::nullopt;
  return canonical;
}

namespace {

// Whether the path is absolute and ends in a name (not ".", ".." or a trailing separator) that
// exists and is not a link: its canonical form is then its folder's with the name appended.
bool is_plain_entry(const std::filesystem::path& path) {
  if (!path.is_absolute()) return false;
  const std::filesystem::path name = path.filename();
  if (name.empty() || name == "." || name == "..") return false;
  // The name itself must not be a link, whatever the folders above it are.
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
  return !error && std::filesystem::exists(status) && !std::filesystem::is_symlink(status);
}

}  // namespace

std::optional<std::filesystem::path> CanonicalForms::of(const std::filesystem::path& path) {
  if (!os_can_name(path.native())) return std::nullopt;
  // Climbs to the nearest folder already known or that must be resolved whole ...
  std::vector<std::filesystem::path> below;
  std::filesystem::path current = path;
  std::optional<std::filesystem::path> form;
  for (;;) {
    const auto found = known_.find(current.native());
    if (found != known_.end()) {
      form = found->second;
      break;
    }
    if (!is_plain_entry(current)) {
      form = canonical_form(current);
      known_.emplace(current.native(), form);
      break;
    }
    std::filesystem::path parent = current.parent_path();
    below.push_back(std::move(current));
    current = std::move(parent);
  }
  // ... then appends the names on the way back down.
  for (auto entry = below.rbegin(); entry != below.rend(); ++entry) {
    if (form) {
      form = *form / entry->filename();
    } else {
      // The folder did not resolve although the entry was there a moment ago: the tree is
      // changing, so the entry is resolved whole like any other.
      form = canonical_form(*entry);
    }
    known_.emplace(entry->native(), form);
  }
  return form;
}

}  // namespace kestrum
