// The results file: a scan's locations kept in a pretty-printed JSON document with sorted keys,
// {"locations": [...], "scan_time": RFC 3339 in UTC, "version": "1.0"}.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "model/location.hpp"

namespace kestrum {

// "2026-12-16T09:23:35.500+00:00": the fraction is left out at a full second, else 3, 6 or 9
// digits, the fewest that hold it exactly.
std::string rfc3339_utc(std::chrono::system_clock::time_point time);

// The document's text: two-space indentation, every object's keys sorted, no final line break.
Result<std::string> results_document(const std::vector<CacheLocation>& locations,
                                     std::chrono::system_clock::time_point scan_time);

// Writes the document to `path`; the error is the full answer text of save_results.
Status<> save_results(const std::vector<CacheLocation>& locations,
                      const std::filesystem::path& path);

// The listed locations whose path exists now, in file order; the error is the full answer text.
Result<std::vector<CacheLocation>> load_results(const std::filesystem::path& path);

}  // namespace kestrum
