// The container engine's cleanup strategy, driving the `docker` client found on the search path.
//
// probe: the client must answer "--version", and "info" must reach a daemon (directly:
// Available; only through "sudo -n": NeedsElevation). get_cleanup_options: five fixed options
// sized from "system df" and the dangling-image listing (both queries retried through "sudo -n").
// execute: the chosen prunes in order, never through sudo; a prune that fails is a `failed` entry,
// an unknown id or a client that cannot start ends the whole call. Records are logged at Info
// under the target "kestrum::strategies::docker". No state; every call starts its own children.
#pragma once

#include "strategies/cleanup_strategy.hpp"

namespace kestrum {

// The name the rules give the container strategy.
inline constexpr std::string_view kDockerStrategyName = "docker";

class DockerStrategy final : public CleanupStrategy {
 public:
  Availability probe() const override;
  Result<std::vector<CleanupOption>, StrategyError> get_cleanup_options() const override;
  Result<CleanResult, StrategyError> execute(
      const std::vector<std::string>& option_ids) const override;
};

}  // namespace kestrum
