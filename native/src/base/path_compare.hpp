// Path equality by components, the one comparison the system uses wherever it asks whether two
// paths are the same or one lies inside another (parent relations, the allow-list, the
// preserve-root set, the helper's protected roots).
//
// "/" and "\" are both separators; repeated and trailing separators and "." components make no
// difference; letter case counts; ".." and links are not resolved. Nothing touches the disk.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kestrum {

// The components of a path text. An absolute path starts with the component "/".
std::vector<std::string_view> path_components(std::string_view path);

bool paths_equal(std::string_view a, std::string_view b);
bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b);

// True when `path` lies strictly inside `root`: the root's components lead the path's, and the
// path has more of them.
bool path_inside(const std::filesystem::path& path, const std::filesystem::path& root);

// A hash that agrees with `paths_equal`.
struct PathHash {
  std::size_t operator()(const std::filesystem::path& path) const;
};
struct PathEqual {
  bool operator()(const std::filesystem::path& a, const std::filesystem::path& b) const {
    return paths_equal(a, b);
  }
};

using PathSet = std::unordered_set<std::filesystem::path, PathHash, PathEqual>;

}  // namespace kestrum

namespace kestrum {

// A map keyed by paths under the same equality.
template <class Value>
using PathMap = std::unordered_map<std::filesystem::path, Value, PathHash, PathEqual>;

}  // namespace kestrum
