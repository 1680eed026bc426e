// Progress records of a scan and of a clean, and their JSON form: one compact object whose first
// member "type" is the tag, then the variant's fields in order. Paths in records are texts with
// invalid UTF-8 replaced by U+FFFD (see path_lossy_text), except the location of "found".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "model/event_sink.hpp"
#include "model/location.hpp"

namespace kestrum {

struct ScanEvent {
  struct Started {
    std::uint64_t totalPaths = 0;
  };
  struct Searching {
    std::string path;
    std::uint64_t pathsScanned = 0;
  };
  struct Found {
    CacheLocation location;
  };
  struct SizeCalculated {
    std::string path;
    std::uint64_t size = 0;
  };
  struct Completed {};
  struct Error {
    std::optional<std::string> path;  // written as null when absent
    std::string message;
  };

  std::variant<Started, Searching, Found, SizeCalculated, Completed, Error> value;

  bool is_searching() const { return std::holds_alternative<Searching>(value); }
};

struct CleanEvent {
  struct Started {
    std::uint64_t totalItems = 0;
  };
  struct Removing {
    std::string path;
    std::uint64_t index = 0;
  };
  struct Removed {
    std::string path;
    std::uint64_t bytesFreed = 0;
  };
  struct Failed {
    std::string path;
    std::string error;
  };
  struct Completed {
    std::uint64_t totalFreed = 0;
  };
  // Defined for the front end's sake; nothing sends it.
  struct ElevationRequired {
    std::vector<std::string> paths;
  };

  std::variant<Started, Removing, Removed, Failed, Completed, ElevationRequired> value;
};

using ScanEventSink = EventSink<ScanEvent>;
using CleanEventSink = EventSink<CleanEvent>;

// Fails only for a "found" record whose location path is not valid UTF-8.
Result<std::string> serialize_scan_event(const ScanEvent& event);
std::string serialize_clean_event(const CleanEvent& event);

}  // namespace kestrum
