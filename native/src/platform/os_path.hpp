// Questions about a path that the operating system answers. System calls read a path only up to
// a NUL byte, so a path holding one would silently stand for another file: such a path names
// nothing, and every question below answers as for a path that does not exist.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace kestrum {

inline bool os_can_name(std::string_view path) {
  return path.find('\0') == std::string_view::npos;
}

// Whether the path's metadata can be read, links followed.
bool exists_following_links(const std::filesystem::path& path);

// The absolute path with every link and relative step resolved; none for a path that does not
// exist or cannot be read (and for the pseudo-paths of managed locations).
std::optional<std::filesystem::path> canonical_form(const std::filesystem::path& path);

// The canonical forms of many paths that share folders, each equal to `canonical_form`'s, with
// every folder above them resolved once: a path whose last component is a plain name that is not
// a link resolves to its folder's canonical form with that name appended, which is what a full
// resolution would give (the system reaches the name through the same folder). Links, "." and
// ".." and relative paths are resolved whole. The forms are remembered for the object's life, so
// it is meant for one pass over a set of paths, not to be kept while the tree changes.
class CanonicalForms {
 public:
  std::optional<std::filesystem::path> of(const std::filesystem::path& path);

 private:
  std::unordered_map<std::string, std::optional<std::filesystem::path>> known_;
};

}  // namespace kestrum
