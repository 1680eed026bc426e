// The one routine that deletes files. Paths are handled one after another; each is either
// deleted as a whole tree or, when it is a preserved root, emptied while the folder stays.
// Links are never followed out of what was asked for. Every step is reported to the sink.
#pragma once

#include <filesystem>
#include <vector>

#include "engine/events.hpp"
#include "engine/location.hpp"
#include "engine/path_compare.hpp"

namespace kestrum {

// Which form of a requested path is looked up in the preserve-root set.
enum class PreserveLookup {
  Canonical,  // the main program: the canonical form (a path that cannot be resolved is not preserved)
  AsGiven,    // the helper: exactly as received
};

CleanResult clean_paths(const std::vector<std::filesystem::path>& paths, bool dry_run,
                        const PathSet& preserve_roots, CleanEventSink& sink, PreserveLookup lookup);

}  // namespace kestrum
