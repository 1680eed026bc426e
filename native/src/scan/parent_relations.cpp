/*
 * Relates scan locations to recursive roots by comparing path components. build_parent_map maps
 * each location that is not a root to the first root it lies strictly inside. The size helpers
 * read such a map together with the size of the first location found for each path, and
 * compute_other_sizes reports, for each root, how far its own size exceeds the sum of its
 * children.
 */
#include "scan/parent_relations.hpp"

#include <algorithm>
#include <string_view>

namespace kestrum {
namespace {

namespace fs = std::filesystem;

using Components = std::vector<std::string_view>;

Components components_of(const fs::path& path) {
  return path_components(path.native());
}

// Strictly inside: a path equal to the root is not inside it, and whole components must match, so
// /a/bc is not inside /a/b.
bool components_inside(const Components& path, const Components& root) {
  return path.size() > root.size() && std::equal(root.begin(), root.end(), path.begin());
}

// The size of the first location with each path.
PathMap<std::uint64_t> first_sizes(const std::vector<CacheLocation>& locations) {
  PathMap<std::uint64_t> sizes;
  // try_emplace keeps the first size when several locations share a path.
  for (const CacheLocation& location : locations)
    sizes.try_emplace(location.path, location.size);
  return sizes;
}

std::uint64_t size_or_zero(const PathMap<std::uint64_t>& sizes, const fs::path& path) {
  const auto found = sizes.find(path);
  // A path that no location has counts as size zero.
  return found == sizes.end() ? 0 : found->second;
}

std::uint64_t sum_child_sizes(const PathMap<fs::path>& parent_map, const fs::path& root,
                              const PathMap<std::uint64_t>& sizes) {
  std::uint64_t total = 0;
  // The whole map is scanned for each root, so the work grows with roots times entries.
  for (const auto& [child, parent] : parent_map) {
    if (paths_equal(parent, root)) total += size_or_zero(sizes, child);
  }
  return total;
}

}  // namespace

PathMap<fs::path> build_parent_map(const std::vector<CacheLocation>& locations,
                                   const std::vector<fs::path>& roots) {
  // Most scans have no recursive root; thousands of project locations then need no look.
  if (roots.empty()) return {};
  std::vector<Components> root_components;
  root_components.reserve(roots.size());
  for (const fs::path& root : roots)
    root_components.push_back(components_of(root));

  PathMap<fs::path> parents;
  for (const CacheLocation& location : locations) {
    const Components path = components_of(location.path);
    // A root never has a parent, even inside another root.
    if (std::find(root_components.begin(), root_components.end(), path) != root_components.end()) {
      continue;
    }
    for (std::size_t i = 0; i < roots.size(); ++i) {
      if (components_inside(path, root_components[i])) {
        // The first root in order wins: with roots /a and /a/b, the location /a/b/c gets /a.
        parents.try_emplace(location.path, roots[i]);
        break;
      }
    }
  }
  return parents;
}

std::uint64_t sum_child_sizes(const PathMap<fs::path>& parent_map, const fs::path& root,
                              const std::vector<CacheLocation>& locations) {
  return sum_child_sizes(parent_map, root, first_sizes(locations));
}

PathMap<std::uint64_t> compute_other_sizes(const PathMap<fs::path>& parent_map,
                                           const std::vector<fs::path>& roots,
                                           const std::vector<CacheLocation>& locations) {
  if (roots.empty()) return {};
  const PathMap<std::uint64_t> sizes = first_sizes(locations);
  PathMap<std::uint64_t> other_sizes;
  for (const fs::path& root : roots) {
    // A root with no location of its own has size zero, so it never gets an entry.
    const std::uint64_t own = size_or_zero(sizes, root);
    const std::uint64_t children = sum_child_sizes(parent_map, root, sizes);
    // Only a positive remainder is kept: own 100 with children of 30 and 50 gives 20, while
    // children totalling 120 give no entry instead of wrapping below zero.
    if (children < own) other_sizes.insert_or_assign(root, own - children);
  }
  return other_sizes;
}

}  // namespace kestrum
