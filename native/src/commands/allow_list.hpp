// The allow-list filter of the clean commands: only what a scan found may be deleted.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/path_compare.hpp"

namespace kestrum {

// The path's canonical form (absolute, every link and relative step resolved), or nothing when it
// does not exist, cannot be read, holds a NUL byte or is a pseudo-path such as "managed://...".
// Both the registration of found locations and the filter use it, so they agree on every path.
std::optional<std::filesystem::path> canonical_form(const std::filesystem::path& path);

// The canonical forms of the requested paths that `allowed` holds, in request order (a path
// requested twice stays twice). Paths that cannot be made canonical or are not allowed are
// dropped without a word.
std::vector<std::filesystem::path> filter_allowed_paths(const std::vector<std::string>& requested,
                                                        const PathSet& allowed);

}  // namespace kestrum
