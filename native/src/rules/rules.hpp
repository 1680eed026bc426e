// The loaded rules: what may be cleaned, found where, and how risky it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/result.hpp"

namespace kestrum {

struct ProjectArtifactRule {
  std::string pattern;
  std::string name;
  std::string risk;  // the file's risk word, mapped to a level when a location is built
  std::string description;
  bool glob_pattern = false;
  std::optional<std::vector<std::string>> indicators;
  std::optional<std::string> can_regenerate;

  bool operator==(const ProjectArtifactRule&) const = default;
};

struct ManagedCacheRule {
  std::string name;
  std::string strategy;
  std::string risk;
  std::string description;
  std::optional<std::vector<std::string>> platforms;

  bool operator==(const ManagedCacheRule&) const = default;
};

struct GlobalCacheRule {
  std::string path;
  std::string name;
  std::string risk;
  std::string description;
  std::optional<std::vector<std::string>> platforms;
  bool requires_elevation = false;
  bool preserve_root = false;
  bool glob_pattern = false;
  bool recursive_scan = false;

  bool operator==(const GlobalCacheRule&) const = default;
};

struct CategorySection {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::vector<GlobalCacheRule> rules;

  bool operator==(const CategorySection&) const = default;
};

struct CacheRules {
  std::vector<ProjectArtifactRule> project_artifacts;
  std::vector<ManagedCacheRule> managed_rules;
  std::unordered_map<std::string, CategorySection> category_sections;  // by category id

  bool operator==(const CacheRules&) const = default;
};

// A scan's own snapshot of the rules, with the platform name that rules are filtered by.
struct ScanInput {
  CacheRules rules;
  std::string platform;
};

// The largest rules file that is read. The shipped one is some tens of kilobytes; a realistic file
// of this size loads in well under a second, and even the densest one (a node every two bytes)
// keeps its tree to a few hundred megabytes. The rules benchmark measures both.
inline constexpr std::size_t kMaxRulesFileSize = 4 * 1024 * 1024;

// Reads and checks the rules file; the error is the text shown to the user.
Result<CacheRules> load_cache_rules(const std::filesystem::path& path);

// A deep copy of `rules` for one scan: it shares nothing with the rules it came from.
ScanInput make_scan_input(const CacheRules& rules, std::string platform);

}  // namespace kestrum
