// The canonical forms of many paths that share folders, each equal to `canonical_form`'s
// (platform/os_path.hpp), with every folder above them resolved once.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>

namespace kestrum {

// A path whose last component is a plain name that is not a link resolves to its folder's
// canonical form with that name appended: the system reaches the name through the same folder, so
// a full resolution gives the same. Links, ".", "..", doubled separators and relative paths are
// resolved whole. The forms are remembered for the object's life: it is meant for one pass over a
// set of paths, not to be kept while the tree changes.
class CanonicalForms {
 public:
  std::optional<std::filesystem::path> of(const std::filesystem::path& path);

 private:
  std::optional<std::string> form_of(const std::string& path);

  std::unordered_map<std::string, std::optional<std::string>> known_;
};

}  // namespace kestrum
