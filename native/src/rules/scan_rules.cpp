/*
 * Turns loaded rules into what a scan uses: platform filtering by exact name, the global rules of
 * every category flattened in key order, and locations built from a rule's fields with its risk
 * word mapped to a level.
 */
#include "rules/scan_rules.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "base/unicode_case.hpp"

namespace kestrum {

bool applies_to_platform(const std::optional<std::vector<std::string>>& platforms,
                         std::string_view platform) {
  if (!platforms) return true;
  return std::find(platforms->begin(), platforms->end(), platform) != platforms->end();
}

std::vector<GlobalRulePair> flatten_global_rules(
    const std::unordered_map<std::string, CategorySection>& category_sections) {
  // Pointers to the map's entries are sorted instead of copying the sections, as the map's order
  // is unspecified; the pairs then point into `category_sections`, which must outlive them with
  // its rule vectors unchanged.
  std::vector<const std::pair<const std::string, CategorySection>*> categories;
  categories.reserve(category_sections.size());
  for (const auto& category : category_sections)
    categories.push_back(&category);
  std::sort(categories.begin(), categories.end(),
            [](const auto* a, const auto* b) { return a->first < b->first; });

  std::vector<GlobalRulePair> pairs;
  for (const auto* category : categories) {
    for (const GlobalCacheRule& rule : category->second.rules) {
      pairs.push_back(GlobalRulePair{&rule, category->first});
    }
  }
  return pairs;
}

CacheLocation rule_location(std::filesystem::path path, std::string name, std::string_view risk,
                            std::string description, std::string category) {
  CacheLocation location;
  location.path = std::move(path);
  location.name = std::move(name);
  location.risk = parse_risk_level(risk);
  location.description = std::move(description);
  location.exists = true;
  location.category = std::move(category);
  return location;
}

RiskLevel parse_risk_level(std::string_view risk) {
  if (!is_valid_utf8(risk)) return RiskLevel::Medium;
  const std::string upper = to_upper_full(risk);
  if (upper == "HIGH") return RiskLevel::High;
  if (upper == "LOW") return RiskLevel::Low;
  return RiskLevel::Medium;
}

}  // namespace kestrum
