// The allow-list filter of the clean commands: only what a scan found may be deleted.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/path_compare.hpp"
#include "platform/os_path.hpp"

namespace kestrum {

// The canonical forms of the requested paths that `allowed` holds, in request order (a path
// requested twice stays twice). Paths that cannot be made canonical or are not allowed are
// dropped without a word.
std::vector<std::filesystem::path> filter_allowed_paths(const std::vector<std::string>& requested,
                                                        const PathSet& allowed);

}  // namespace kestrum
