// Pieces of the scan command that other code and tests use on their own.
#pragma once

#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "commands/app_state.hpp"
#include "model/events.hpp"
#include "model/location.hpp"

namespace kestrum {

// Largest first, as unsigned 64-bit sizes; equal sizes keep their order.
void sort_locations_by_size(std::vector<CacheLocation>& locations);

// Adds the canonical path of every location that has one to `allowed_paths`, and to
// `preserve_root_paths` when its root must stay; holds both write locks for the whole step.
void register_found_locations(AppState& state, const std::vector<CacheLocation>& locations);

// The answer can name only paths that are text. A location whose path is not valid UTF-8 is left
// out of the scan rather than failing all of it: this sink, between the scanner and the channel,
// sends an "error" message with the path's text (invalid sequences replaced) and "path contains
// invalid UTF-8 characters" in place of its "found" message and passes its "sizeCalculated"
// message over, so that the page counts only what the answer lists; every other message goes on
// unchanged. Safe to call from several threads at once.
class UnwritableLocationSink final : public ScanEventSink {
 public:
  explicit UnwritableLocationSink(ScanEventSink& next) : next_(next) {}

  void send(ScanEvent event) override;

 private:
  bool is_left_out(const std::string& path_text);

  ScanEventSink& next_;
  std::mutex mutex_;
  std::unordered_set<std::string> left_out_;  // the texts of the paths left out
};

// Takes out of `result` every location whose path is not valid UTF-8, and every entry of
// `parentMap` and `otherSizes` that names such a path. A parent that loses a child this way
// counts the child's bytes in its remainder, as if the child had never been found.
void leave_out_unwritable_locations(ScanResult& result);

}  // namespace kestrum
