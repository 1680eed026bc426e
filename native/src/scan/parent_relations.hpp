// The last step of a scan before "completed": which locations lie inside the roots that
// recursive global rules yielded, and how much of each root its children leave uncovered.
// Paths are compared by components (see path_compare.hpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "base/path_compare.hpp"
#include "model/location.hpp"

namespace kestrum {

// Each location that is not itself a root, mapped to the first root, in the roots' order, that
// it lies inside (the first root wins, not the nearest).
PathMap<std::filesystem::path> build_parent_map(const std::vector<CacheLocation>& locations,
                                                const std::vector<std::filesystem::path>& roots);

// The sizes of the root's children: for each entry whose parent is `root`, the size of the first
// location with the child's path.
std::uint64_t sum_child_sizes(const PathMap<std::filesystem::path>& parent_map,
                              const std::filesystem::path& root,
                              const std::vector<CacheLocation>& locations);

// For each root whose children cover less than its own size (that of the first location with its
// path), the bytes they leave uncovered.
PathMap<std::uint64_t> compute_other_sizes(const PathMap<std::filesystem::path>& parent_map,
                                           const std::vector<std::filesystem::path>& roots,
                                           const std::vector<CacheLocation>& locations);

}  // namespace kestrum
