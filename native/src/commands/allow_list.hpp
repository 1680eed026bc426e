// The allow-list filters of the clean commands: only what a scan found may be deleted.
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

// The filter of the retry with administrator rights. A preserved root's contents fail one entry
// at a time, under each entry's own path, so besides what `filter_allowed_paths` keeps it lets
// through an entry that lies strictly below one of `preserve_roots` (canonical paths), on that
// root's own mount: as the entry itself (`entry_form`, platform/canonical_forms.hpp), so a link
// in the root goes as the link and never as what it points to. That is exactly what emptying the
// root would delete, and nothing more: a path that leaves the root through a link above its last
// name, a "..", another spelling or a mount is judged by the allow-list alone.
std::vector<std::filesystem::path> filter_elevated_paths(const std::vector<std::string>& requested,
                                                         const PathSet& allowed,
                                                         const PathSet& preserve_roots);

}  // namespace kestrum
