// One scan: global cache folders named by the rules, the cleanup options of managed caches and
// the artifacts inside the user's project folders, each measured, with the parent relations of
// nested locations. Never fails as a whole; progress goes to the sink.
//
// Events, in order: "started" (applicable global rules plus project paths given); per applicable
// global rule "searching" and its "found" events; a "found" per managed option; per existing
// project folder "searching" and its "found" and "error" events in walk order; one
// "sizeCalculated" per location, from the worker pool's threads in no fixed order; "completed".
// Everything but "sizeCalculated" is sent from the calling thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/events.hpp"
#include "model/location.hpp"
#include "rules/rules.hpp"
#include "strategies/cleanup_strategy.hpp"

namespace kestrum {

ScanResult run_scan(const ScanInput& input,
                    const std::optional<std::vector<std::filesystem::path>>& project_paths,
                    std::uint32_t max_depth, const std::vector<std::string>& exclude_patterns,
                    ScanEventSink& sink);

// The same scan with the managed caches asked of `container` instead of the container strategy.
ScanResult run_scan(const ScanInput& input,
                    const std::optional<std::vector<std::filesystem::path>>& project_paths,
                    std::uint32_t max_depth, const std::vector<std::string>& exclude_patterns,
                    ScanEventSink& sink, const CleanupStrategy& container);

}  // namespace kestrum
