// The container engine's cleanup strategy, driving the `docker` client found on the search path.
#pragma once

#include "strategies/cleanup_strategy.hpp"

namespace kestrum {

class DockerStrategy final : public CleanupStrategy {
 public:
  Availability probe() const override;
  Result<std::vector<CleanupOption>, StrategyError> get_cleanup_options() const override;
  Result<CleanResult, StrategyError> execute(
      const std::vector<std::string>& option_ids) const override;
};

}  // namespace kestrum
