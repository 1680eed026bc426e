// The second phase of a scan: the cleanup options of the caches that a tool cleans itself. Only
// the container strategy is known here; a rule naming any other strategy, an engine that is not
// available and options that cannot be read all yield nothing, without an event.
#pragma once

#include <string_view>
#include <vector>

#include "rules/rules.hpp"
#include "scan/scan_state.hpp"
#include "strategies/cleanup_strategy.hpp"
#include "strategies/docker.hpp"

namespace kestrum {

// Each managed rule that applies to `platform` and names the container strategy, in file order:
// `container` is probed and asked for its options, and each option becomes a location.
void find_managed_caches(const std::vector<ManagedCacheRule>& rules, std::string_view platform,
                         const CleanupStrategy& container, ScanState& state);

}  // namespace kestrum
