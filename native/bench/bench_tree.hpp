// The benchmark's fixed tree and the rules that scan it.
//
//   cache/                 one global location (a recursive root) with half of the files:
//     cNN/sNN/fNN          100 x 100 folders of 15 files
//   projects/pNNN/         200 projects, each with package.json and src/index.js and
//     node_modules/        50 packages of 15 files, a .bin folder of links, and a hard link
//
// About 300000 files in about 20500 folders. The files are sparse: each has its logical length
// (what every sizer adds up) without taking that space on disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "rules/rules.hpp"

namespace kestrum::bench {

struct TreeShape {
  std::uint64_t files = 0;
  std::uint64_t folders = 0;
  std::uint64_t bytes = 0;  // of the regular files, each counted once per name
};

// Builds the tree below `root` (an empty folder); exits the program on a failure.
TreeShape build_bench_tree(const std::filesystem::path& root);

// The rules a scan of the tree uses, and the project folder to search.
ScanInput bench_scan_input(const std::filesystem::path& root);
std::vector<std::filesystem::path> bench_project_paths(const std::filesystem::path& root);

}  // namespace kestrum::bench
