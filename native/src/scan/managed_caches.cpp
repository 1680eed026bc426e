/*
 * Turns the cleanup options of the container strategy into scan locations. Each managed rule that
 * applies to the platform and names that strategy probes the engine, reads its options and reports
 * one location per option through the scan state.
 */
#include "scan/managed_caches.hpp"

#include "rules/scan_rules.hpp"

namespace kestrum {
namespace {

// The name joins the rule name and the option label, e.g. "Docker" and "Images" give "Docker:
// Images"; `exists` is set true without any file check.
CacheLocation managed_location(const ManagedCacheRule& rule, const CleanupOption& option,
                               bool needs_elevation) {
  CacheLocation location;
  location.path = managed_pseudo_path(rule.strategy, option.id);
  location.name = rule.name + ": " + option.label;
  location.risk = option.risk;
  location.description = option.description;
  location.size = option.size;
  location.exists = true;
  location.platforms = rule.platforms;
  location.requiresElevation = needs_elevation;
  location.category = "managed_caches";
  location.managedStrategy = rule.strategy;
  location.managedOptionId = option.id;
  return location;
}

}  // namespace

void find_managed_caches(const std::vector<ManagedCacheRule>& rules, std::string_view platform,
                         const CleanupStrategy& container, ScanState& state) {
  for (const ManagedCacheRule& rule : rules) {
    if (!applies_to_platform(rule.platforms, platform)) continue;
    // Rules of other strategies are skipped before the probe, so only container rules probe the
    // engine.
    if (rule.strategy != kDockerStrategyName) continue;
    const Availability availability = container.probe();
    // NeedsElevation still lists the options; it only marks each location as needing elevation.
    if (availability == Availability::Unavailable) continue;
    auto options = container.get_cleanup_options();
    // Options that cannot be read leave the rule out, silently: the engine may simply be stopped.
    if (!options) continue;
    for (const CleanupOption& option : *options) {
      state.found(managed_location(rule, option, availability == Availability::NeedsElevation));
    }
  }
}

}  // namespace kestrum
