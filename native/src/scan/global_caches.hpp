// The first phase of a scan: the global cache folders that the rules' categories name. A plain
// rule yields its folder when it exists (links followed); a pattern rule lists the folder above
// its last component and yields every sub-folder whose name matches that component. Nothing here
// reports an error: what is missing or unreadable simply yields nothing.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "rules/scan_rules.hpp"
#include "scan/name_pattern.hpp"
#include "scan/scan_state.hpp"

namespace kestrum {

struct GlobMatch {
  std::filesystem::path path;  // the listed folder joined with the name
  std::string name;
};

// The entries of one folder's listing, in listing order, that could be read, whose names are valid
// UTF-8 and match `pattern`, and that are folders (links followed).
std::vector<GlobMatch> glob_directory_matches(std::filesystem::directory_iterator listing,
                                              const NamePattern& pattern);

// Each rule pair that applies to `platform`, in order: its "searching" event, then a "found"
// event and a location for each folder it yields; paths of rules with `recursive_scan` become
// roots.
void find_global_caches(const std::vector<GlobalRulePair>& pairs, std::string_view platform,
                        ScanState& state);

}  // namespace kestrum
