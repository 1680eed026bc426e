// The size phase of a scan: every location measured on the process-wide worker pool, one task
// per location, and inside a location, past its first few entries, one task per folder, so that
// one huge location keeps every core busy while a small one is walked whole by one task. Each
// location's "sizeCalculated" event is sent from the thread that finished it, as soon as it is
// known. The sizes are exactly those of `tree_size`; only the wall time differs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "model/events.hpp"
#include "model/location.hpp"

namespace kestrum {

// The size of the tree at `path` (as `tree_size` defines it), its folders measured in parallel.
std::uint64_t parallel_tree_size(const std::filesystem::path& path);

// A managed location keeps the size its option gave; any other is measured on disk. Sends the
// location's "sizeCalculated" event and gives the size.
std::uint64_t compute_location_size(ScanEventSink& sink, const CacheLocation& location);

// The sizes of all locations, in their order; returns when every one is measured and reported.
std::vector<std::uint64_t> measure_locations(const std::vector<CacheLocation>& locations,
                                             ScanEventSink& sink);

}  // namespace kestrum
