// How the scanner reads the rules: which rules apply to the platform, the global rules as one
// flat list, and the risk word of a rule as a level.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/location.hpp"
#include "rules/rules.hpp"

namespace kestrum {

// A rule applies when it names no platforms, or when one of its names equals `platform`
// exactly. An empty list applies nowhere.
bool applies_to_platform(const std::optional<std::vector<std::string>>& platforms,
                         std::string_view platform);

// One global rule with the key of its category.
struct GlobalRulePair {
  const GlobalCacheRule* rule;  // points into the sections it was flattened from
  std::string category;
};

// Every global rule with its category: the categories in ascending order of their keys (a fixed
// order, so a scan's events and locations come in the same order every time), within a category
// its rules in file order.
std::vector<GlobalRulePair> flatten_global_rules(
    const std::unordered_map<std::string, CategorySection>& category_sections);

// A location that a rule found on disk: its path and display name, the rule's risk word as a
// level, its description and the category; `exists` set, size 0, every other field at its default.
CacheLocation rule_location(std::filesystem::path path, std::string name, std::string_view risk,
                            std::string description, std::string category);

// The rule's risk word in full upper case: "HIGH" and "LOW" give those levels; every other text
// (also "MEDIUM", the empty text and text that is not valid UTF-8) gives MEDIUM.
RiskLevel parse_risk_level(std::string_view risk);

}  // namespace kestrum
