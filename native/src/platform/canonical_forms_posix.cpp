#include "platform/canonical_forms.hpp"

#include <sys/stat.h>

#include <string_view>
#include <utility>
#include <vector>

#include "base/path_parts.hpp"
#include "platform/os_path.hpp"

namespace kestrum {
namespace {

struct FolderAndName {
  std::string_view folder;
  std::string_view name;
};

// The folder and the last name of an absolute path that ends in a name other than "." and "..",
// with a single separator between them; none for any other path.
std::optional<FolderAndName> split_plain(std::string_view path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  const std::size_t slash = path.rfind('/');
  const std::string_view name = path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  if (slash == 0) return FolderAndName{path.substr(0, 1), name};
  if (path[slash - 1] == '/') return std::nullopt;
  return FolderAndName{path.substr(0, slash), name};
}

// Whether something that is not a link is at the path. lstat, not stat: the name itself must not
// be a link, whatever the folders above it are.
bool is_present_non_link(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && !S_ISLNK(info.st_mode);
}

std::optional<std::string> resolved_whole(const std::string& path) {
  auto form = canonical_form(path);
  if (!form) return std::nullopt;
  return std::move(form->native());
}

}  // namespace

std::optional<std::filesystem::path> entry_form(const std::filesystem::path& path) {
  if (!os_can_name(path.native())) return std::nullopt;
  const auto split = split_last_component(path);
  if (!split) return std::nullopt;
  auto folder = canonical_form(split->parent.empty() ? std::filesystem::path(".") : split->parent);
  if (!folder) return std::nullopt;
  std::filesystem::path entry = *folder / split->name;
  // lstat: the entry must be there, whatever it is; a link is not asked where it leads.
  struct stat info {};
  if (::lstat(entry.c_str(), &info) != 0) return std::nullopt;
  return entry;
}

std::optional<std::filesystem::path> CanonicalForms::of(const std::filesystem::path& path) {
  if (!os_can_name(path.native())) return std::nullopt;
  auto form = form_of(path.native());
  if (!form) return std::nullopt;
  return std::filesystem::path(std::move(*form));
}

std::optional<std::string> CanonicalForms::form_of(const std::string& path) {
  // Climbs to the nearest folder already known or that must be resolved whole ...
  std::vector<std::string> below;
  std::string current = path;
  std::optional<std::string> form;
  for (;;) {
    if (const auto found = known_.find(current); found != known_.end()) {
      form = found->second;
      break;
    }
    const auto split = split_plain(current);
    if (!split || !is_present_non_link(current)) {
      form = resolved_whole(current);
      known_.emplace(current, form);
      break;
    }
    std::string folder(split->folder);
    below.push_back(std::move(current));
    current = std::move(folder);
  }
  // ... then appends the names on the way back down.
  for (auto entry = below.rbegin(); entry != below.rend(); ++entry) {
    if (form) {
      if (form->back() != '/') form->push_back('/');
      form->append(split_plain(*entry)->name);
    } else {
      // The folder did not resolve although the entry was there a moment ago: the tree is
      // changing, so the entry is resolved whole like any other.
      form = resolved_whole(*entry);
    }
    known_.emplace(*entry, form);
  }
  return form;
}

}  // namespace kestrum
