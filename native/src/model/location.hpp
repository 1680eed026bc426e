// The records in which the engine hands over its findings and outcomes, with their JSON forms.
//
// Text writers give compact JSON with members in declaration order (command answers, progress
// messages); `cache_location_to_value` gives a generic value whose objects keep their keys sorted
// (the results file). Every path in a result must be valid UTF-8 or the whole write fails with
// "path contains invalid UTF-8 characters". The readers turn a generic value back into locations.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/path_compare.hpp"
#include "base/result.hpp"

namespace kestrum {

inline constexpr std::string_view kInvalidPathText = "path contains invalid UTF-8 characters";

// Whether the writers can write this path: it is valid UTF-8. Any other path fails a whole write
// with `kInvalidPathText`.
bool is_writable_path(const std::filesystem::path& path);

enum class RiskLevel { Low, Medium, High };

// "LOW", "MEDIUM" or "HIGH".
std::string_view risk_level_name(RiskLevel risk);

struct CacheLocation {
  std::filesystem::path path;
  std::string name;
  RiskLevel risk = RiskLevel::Low;
  std::string description;
  std::uint64_t size = 0;
  bool exists = false;
  std::optional<std::vector<std::string>> platforms;
  bool requiresElevation = false;
  bool preserveRoot = false;
  std::optional<std::string> pattern;
  bool globPattern = false;
  std::optional<std::string> canRegenerate;
  std::optional<std::vector<std::string>> indicators;
  std::optional<std::string> projectRoot;
  std::string category;
  std::optional<std::string> managedStrategy;
  std::optional<std::string> managedOptionId;

  bool operator==(const CacheLocation&) const = default;
};

struct ScanResult {
  std::vector<CacheLocation> locations;
  PathMap<std::filesystem::path> parentMap;  // child location path -> its root's path
  PathMap<std::uint64_t> otherSizes;         // root path -> bytes its children do not cover
};

struct CleanResult {
  std::vector<std::filesystem::path> removed;
  std::vector<std::pair<std::filesystem::path, std::string>> failed;
  std::uint64_t bytesFreed = 0;

  bool operator==(const CleanResult&) const = default;
};

struct CategoryMetadata {
  std::string name;
  std::optional<std::string> description;

  bool operator==(const CategoryMetadata&) const = default;
};

// Category id -> metadata.
using CategoryMetadataMap = std::unordered_map<std::string, CategoryMetadata>;

// Text writers (compact JSON, declaration order).
Result<std::string> serialize_cache_location(const CacheLocation& location);
Result<std::string> serialize_scan_result(const ScanResult& result);
Result<std::string> serialize_clean_result(const CleanResult& result);
std::string serialize_category_metadata(const CategoryMetadata& metadata);
// The answer of get_category_metadata: one member per category id, in the map's order.
std::string serialize_category_metadata_map(const CategoryMetadataMap& metadata);

// The generic value of a location (an object with sorted keys).
Result<nlohmann::json> cache_location_to_value(const CacheLocation& location);

// Readers of a list of locations from a generic value.
Result<std::vector<CacheLocation>> cache_locations_from_value(nlohmann::json&& value);
Result<std::vector<CacheLocation>> cache_locations_from_value_ref(const nlohmann::json& value);

CacheLocation clone_cache_location(const CacheLocation& location);

namespace detail {
// The location as an object in declaration order, for writers that embed it.
Result<nlohmann::ordered_json> cache_location_to_ordered(const CacheLocation& location);
// A text or a number as `compact_json_text` writes it, appended to `out`.
void append_json_text(std::string& out, std::string_view text);
void append_json_number(std::string& out, std::uint64_t value);
// Its compact text (what writing that object gives) appended to `out`.
Status<> append_cache_location(std::string& out, const CacheLocation& location);
}  // namespace detail

}  // namespace kestrum
