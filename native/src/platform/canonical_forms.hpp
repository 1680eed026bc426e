// Canonical forms beyond `canonical_form` (platform/os_path.hpp): the form of an entry itself,
// links not followed at its last name, and the forms of many paths that share folders, with every
// folder above them resolved once.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>

namespace kestrum {

// The path of the entry that `path` names rather than of what it leads to: the canonical form of
// its folder joined with its last name, so a link stays the link. Trailing separators and "."
// components do not count ("a/link/" is the link). None when the path ends in no plain name ("/",
// ".."), when its folder cannot be made canonical, and when nothing is there.
std::optional<std::filesystem::path> entry_form(const std::filesystem::path& path);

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
