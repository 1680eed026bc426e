/*
 * Runs one scan's phases in a fixed order on the calling thread: global caches, managed caches,
 * project folders, then sizes measured in parallel and written back into the locations, and last
 * the parent relations and the other sizes. The two entry points differ only in the strategy the
 * managed caches are asked of; the first one builds a container strategy and passes it on.
 */
#include "scan/scanner.hpp"

#include <algorithm>

#include "rules/scan_rules.hpp"
#include "scan/global_caches.hpp"
#include "scan/managed_caches.hpp"
#include "scan/parent_relations.hpp"
#include "scan/project_search.hpp"
#include "scan/scan_state.hpp"
#include "scan/size_phase.hpp"
#include "strategies/docker.hpp"

namespace kestrum {

ScanResult run_scan(const ScanInput& input,
                    const std::optional<std::vector<std::filesystem::path>>& project_paths,
                    std::uint32_t max_depth, const std::vector<std::string>& exclude_patterns,
                    ScanEventSink& sink) {
  const DockerStrategy container;
  return run_scan(input, project_paths, max_depth, exclude_patterns, sink, container);
}

ScanResult run_scan(const ScanInput& input,
                    const std::optional<std::vector<std::filesystem::path>>& project_paths,
                    std::uint32_t max_depth, const std::vector<std::string>& exclude_patterns,
                    ScanEventSink& sink, const CleanupStrategy& container) {
  // Static so that `projects` can refer to an empty list that outlives the call when no project
  // paths are given.
  static const std::vector<std::filesystem::path> kNoProjects;
  const std::vector<std::filesystem::path>& projects = project_paths ? *project_paths : kNoProjects;
  ScanState state(sink);

  const std::vector<GlobalRulePair> pairs = flatten_global_rules(input.rules.category_sections);
  // The "started" total counts only the rules for this platform plus every project path given,
  // including paths that later turn out not to exist: 5 applicable rules and 2 paths give 7.
  const auto applicable = std::count_if(pairs.begin(), pairs.end(), [&](const GlobalRulePair& p) {
    return applies_to_platform(p.rule->platforms, input.platform);
  });
  sink.send(
      ScanEvent{ScanEvent::Started{static_cast<std::uint64_t>(applicable) + projects.size()}});

  find_global_caches(pairs, input.platform, state);
  find_managed_caches(input.rules.managed_rules, input.platform, container, state);
  search_project_folders(projects, max_depth, exclude_patterns, input.rules.project_artifacts,
                         state);

  // The sizes come back in the order of `state.locations`, so size i belongs to location i; a
  // managed location keeps the size it already had.
  const std::vector<std::uint64_t> sizes = measure_locations(state.locations, sink);
  for (std::size_t i = 0; i < sizes.size(); ++i)
    state.locations[i].size = sizes[i];

  ScanResult result;
  result.parentMap = build_parent_map(state.locations, state.recursive_scan_roots);
  result.otherSizes =
      compute_other_sizes(result.parentMap, state.recursive_scan_roots, state.locations);
  // The locations are moved only after both calls above have read them.
  result.locations = std::move(state.locations);
  sink.send(ScanEvent{ScanEvent::Completed{}});
  return result;
}

}  // namespace kestrum
