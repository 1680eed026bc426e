#include "commands/allow_list.hpp"

#include <algorithm>

#include "platform/canonical_forms.hpp"
#include "platform/mounts.hpp"
#include "platform/os_path.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> allowed_form(const std::string& text, const PathSet& allowed) {
  if (allowed.empty()) return std::nullopt;
  auto canonical = canonical_form(text);
  if (!canonical || !allowed.count(*canonical)) return std::nullopt;
  return canonical;
}

// The entry itself when it lies below a preserved root. The mount matters because the deletion
// stays on the mount where it starts: emptying the root leaves a file system mounted inside it
// alone, while the same folder handed over as a path of its own would be emptied.
std::optional<fs::path> preserved_entry_form(const std::string& text,
                                             const PathSet& preserve_roots) {
  if (preserve_roots.empty()) return std::nullopt;
  auto entry = entry_form(text);
  if (!entry) return std::nullopt;
  const bool below_a_root =
      std::any_of(preserve_roots.begin(), preserve_roots.end(), [&](const fs::path& root) {
        return path_inside(*entry, root) && on_same_mount(*entry, root);
      });
  if (!below_a_root) return std::nullopt;
  return entry;
}

}  // namespace

std::vector<fs::path> filter_allowed_paths(const std::vector<std::string>& requested,
                                           const PathSet& allowed) {
  std::vector<fs::path> kept;
  for (const std::string& text : requested) {
    if (auto canonical = allowed_form(text, allowed)) kept.push_back(std::move(*canonical));
  }
  return kept;
}

std::vector<fs::path> filter_elevated_paths(const std::vector<std::string>& requested,
                                            const PathSet& allowed, const PathSet& preserve_roots) {
  std::vector<fs::path> kept;
  for (const std::string& text : requested) {
    // The entry form first: a link inside a preserved root that leads to a found location is
    // still the link.
    auto form = preserved_entry_form(text, preserve_roots);
    if (!form) form = allowed_form(text, allowed);
    if (form) kept.push_back(std::move(*form));
  }
  return kept;
}

}  // namespace kestrum
