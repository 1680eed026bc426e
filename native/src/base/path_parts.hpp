// A path cut before its last component, by the platform's own path syntax: trailing separators
// and "." components do not count, so "a/b/", "a/./b" and "a/b/." all give ("a", "b"). The parent
// is the text before the last component as written, less its own trailing separators and "."
// components ("a/./b//c/d" gives "a/./b//c"). The parent of a relative path with one component
// is "" (the current folder), that of "/x" is "/". A path that ends in the root, ".." or nothing
// (the empty path, ".") has no last component.
#pragma once

#include <filesystem>
#include <optional>

namespace kestrum {

struct LastComponent {
  std::filesystem::path parent;
  std::filesystem::path name;
};

std::optional<LastComponent> split_last_component(const std::filesystem::path& path);

}  // namespace kestrum
