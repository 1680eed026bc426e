// The third phase of a scan: the user's project folders searched for build artifacts and
// dependency folders. Each folder whose name a project rule accepts (with one of the rule's
// indicator files beside it) becomes a location in the category "project" and is not entered;
// version-control folders and other skipped names, excluded names and links are never entered.
// Failures of the walk become "error" events and the walk goes on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "rules/rules.hpp"
#include "scan/scan_state.hpp"

namespace kestrum {

// Each project path in the order given; a path that does not exist is passed over without a word.
void search_project_folders(const std::vector<std::filesystem::path>& project_paths,
                            std::uint32_t max_depth,
                            const std::vector<std::string>& exclude_patterns,
                            const std::vector<ProjectArtifactRule>& rules, ScanState& state);

}  // namespace kestrum
