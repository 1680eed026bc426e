// One scan: global cache folders named by the rules, the cleanup options of managed caches and
// the artifacts inside the user's project folders, each measured, with the parent relations of
// nested locations. Never fails as a whole; progress goes to the sink.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/events.hpp"
#include "engine/location.hpp"
#include "engine/rules.hpp"

namespace kestrum {

ScanResult run_scan(const ScanInput& input,
                    const std::optional<std::vector<std::filesystem::path>>& project_paths,
                    std::uint32_t max_depth, const std::vector<std::string>& exclude_patterns,
                    ScanEventSink& sink);

}  // namespace kestrum
