// The working state of one scan, shared by its phases on the calling thread: the locations in
// the order found, the roots that recursive global rules yielded, the running count of paths
// looked at, and the sink that every event goes to.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "model/events.hpp"
#include "model/location.hpp"

namespace kestrum {

struct ScanState {
  explicit ScanState(ScanEventSink& events) : sink(events) {}

  ScanEventSink& sink;
  std::vector<CacheLocation> locations;
  std::vector<std::filesystem::path> recursive_scan_roots;
  std::uint64_t paths_scanned = 0;

  // Counts one more path looked at and reports it, before anything is known about it.
  void searching(std::string path_text) {
    ++paths_scanned;
    sink.send(ScanEvent{ScanEvent::Searching{std::move(path_text), paths_scanned}});
  }

  // Reports a copy of the location and keeps the location.
  void found(CacheLocation location) {
    sink.send(ScanEvent{ScanEvent::Found{clone_cache_location(location)}});
    locations.push_back(std::move(location));
  }
};

}  // namespace kestrum
