// The one routine that deletes files. Paths are handled one after another; each is either
// deleted as a whole tree or, when it is a preserved root, emptied while the folder stays.
// Links are never followed out of what was asked for. Every step is reported to the sink.
//
// Per path: a path that does not exist (following links) is skipped without a message, its index
// used up; otherwise "removing" comes first, then the tree is measured, then a dry run reports
// "removed" with that size, a whole-tree deletion "removed" or "failed", and a preserved root
// "failed" when it cannot be listed, else "removed" with the bytes that went (none when 0). A
// child of a preserved root that stays is recorded under its own path, without a message. A file
// or link strictly below a preserved root (a child that stayed, asked for again) is unlinked by
// its name, as emptying the root would, where a whole-tree deletion refuses anything but a
// folder; "removed" credits a link with 0 bytes, as only the link goes, and such a link is there
// even when it leads nowhere (outside a dry run, which does not look at the roots). A
// preserved root whose last component is a link is refused, never emptied through the link. With
// `AsGiven` (the helper, with administrator rights) a link above a path's last component is not
// followed either: the path fails with "Too many levels of symbolic links (os error 40)".
// Failures carry the OS error text ("Permission denied (os error 13)"). Never fails as a whole.
#pragma once

#include <filesystem>
#include <vector>

#include "base/path_compare.hpp"
#include "model/events.hpp"
#include "model/location.hpp"

namespace kestrum {

// Which form of a requested path is looked up in the preserve-root set.
enum class PreserveLookup {
  // The main program: the canonical form (a path that cannot be resolved is not preserved).
  Canonical,
  AsGiven,  // the helper: exactly as received
};

CleanResult clean_paths(const std::vector<std::filesystem::path>& paths, bool dry_run,
                        const PathSet& preserve_roots, CleanEventSink& sink, PreserveLookup lookup);

}  // namespace kestrum
