// Small builders for the scanner's tests: rules made by hand, a scan run into a collecting sink,
// and readable forms of what came out.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/location.hpp"
#include "rules/rules.hpp"
#include "scan/scanner.hpp"
#include "strategies/cleanup_strategy.hpp"
#include "support/collecting_sink.hpp"

namespace kestrum::testing {

// Risk and description are fixed values; each test overwrites only the fields it checks, such as
// platforms or flags.
inline GlobalCacheRule global_rule(std::string path, std::string name = "Cache") {
  GlobalCacheRule rule;
  rule.path = std::move(path);
  rule.name = std::move(name);
  rule.risk = "low";
  rule.description = "A cache";
  return rule;
}

// Builds a project artifact rule with medium risk; the test chooses the pattern and whether
// indicators are set at all.
inline ProjectArtifactRule artifact_rule(std::string pattern,
                                         std::optional<std::vector<std::string>> indicators,
                                         std::string name = "Artifact") {
  ProjectArtifactRule rule;
  rule.pattern = std::move(pattern);
  rule.name = std::move(name);
  rule.risk = "medium";
  rule.description = "Build output";
  rule.indicators = std::move(indicators);
  return rule;
}

// Builds input for platform "linux", the platform the tests' platform lists are written against.
// Each pair fills the rules of the section under its key; a key given twice keeps only the later
// list, since the assignment replaces.
inline ScanInput scan_input(
    std::vector<std::pair<std::string, std::vector<GlobalCacheRule>>> categories = {},
    std::vector<ProjectArtifactRule> artifacts = {}, std::vector<ManagedCacheRule> managed = {}) {
  ScanInput input;
  input.platform = "linux";
  for (auto& [key, rules] : categories)
    input.rules.category_sections[key].rules = std::move(rules);
  input.rules.project_artifacts = std::move(artifacts);
  input.rules.managed_rules = std::move(managed);
  return input;
}

// A container strategy that answers as told and counts how often it was asked.
class FakeContainer final : public CleanupStrategy {
 public:
  // Set by the test before the scan; probe returns it unchanged.
  Availability availability = Availability::Available;
  // Defaults to an empty option list; a test may store an Err here to make the query fail.
  Result<std::vector<CleanupOption>, StrategyError> options = std::vector<CleanupOption>{};
  // mutable because probe and get_cleanup_options are const overrides that still have to count
  // their calls.
  mutable int probes = 0;
  mutable int queries = 0;

  Availability probe() const override {
    ++probes;
    return availability;
  }
  Result<std::vector<CleanupOption>, StrategyError> get_cleanup_options() const override {
    ++queries;
    return options;
  }
  // Reaching execute during a scan fails the test at once, yet it still returns an error so the
  // caller gets an ordinary result.
  Result<CleanResult, StrategyError> execute(const std::vector<std::string>&) const override {
    ADD_FAILURE() << "a scan never runs a cleanup";
    return Err(StrategyError{StrategyError::Kind::NotAvailable, "not in a scan"});
  }
};

// Holds what one scan returned together with the events the sink collected.
struct ScanRun {
  ScanResult result;
  std::vector<ScanEvent> events;

  // The JSON texts of the events ("found" events of unwritable locations left out).
  std::vector<std::string> texts() const { return event_texts(events); }
  // The JSON texts of the events but "sizeCalculated", which come in no fixed order.
  std::vector<std::string> ordered_texts() const {
    std::vector<std::string> out;
    // Matching on the "type" field inside the JSON text avoids parsing each event.
    for (const std::string& text : texts()) {
      if (text.find(R"("type":"sizeCalculated")") == std::string::npos) out.push_back(text);
    }
    return out;
  }
  // The "sizeCalculated" texts, sorted.
  std::vector<std::string> size_texts() const {
    std::vector<std::string> out;
    for (const std::string& text : texts()) {
      if (text.find(R"("type":"sizeCalculated")") != std::string::npos) out.push_back(text);
    }
    // Sorting makes the size events comparable even though they come in no fixed order.
    std::sort(out.begin(), out.end());
    return out;
  }
  // Each location's path as its platform string, in the order of result.locations.
  std::vector<std::string> location_paths() const {
    std::vector<std::string> out;
    for (const CacheLocation& location : result.locations)
      out.push_back(location.path.native());
    return out;
  }
};

// Runs run_scan with a fresh collecting sink; unless a container strategy is passed, one that
// reports Unavailable is used, so managed rules yield nothing in tests that pass none. Defaults:
// no project list, depth 5 and no excludes.
inline ScanRun scan(const ScanInput& input,
                    std::optional<std::vector<std::filesystem::path>> projects = std::nullopt,
                    std::uint32_t max_depth = 5, std::vector<std::string> excludes = {},
                    const CleanupStrategy* container = nullptr) {
  CollectingSink<ScanEvent> sink;
  FakeContainer unavailable;
  unavailable.availability = Availability::Unavailable;
  ScanRun run;
  run.result = run_scan(input, projects, max_depth, excludes, sink,
                        container != nullptr ? *container : unavailable);
  run.events = sink.events();
  return run;
}

// The location's JSON text, for readable comparisons.
inline std::string location_text(const CacheLocation& location) {
  // When the location cannot be serialized, the fallback still names its path so a failed
  // comparison shows which location it was.
  auto text = serialize_cache_location(location);
  return text ? *text : "<unwritable: " + location.path.native() + ">";
}

// Builds the exact "searching" event text; `scanned` is the running count the event carries, 1 for
// the first path searched.
inline std::string searching_text(const std::string& path, int scanned) {
  return R"({"type":"searching","path":")" + path + R"(","pathsScanned":)" +
         std::to_string(scanned) + "}";
}

// `total` counts every path the scan will search, project folders included: two applicable rules
// and one project give 3.
inline std::string started_text(int total) {
  return R"({"type":"started","totalPaths":)" + std::to_string(total) + "}";
}

inline const std::string kCompletedText = R"({"type":"completed"})";

}  // namespace kestrum::testing
