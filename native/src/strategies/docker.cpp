// Placeholder until the container strategy is built: the client counts as unavailable.
#include "strategies/docker.hpp"

namespace kestrum {

Availability DockerStrategy::probe() const { return Availability::Unavailable; }

Result<std::vector<CleanupOption>, StrategyError> DockerStrategy::get_cleanup_options() const {
  return Err(StrategyError{StrategyError::Kind::NotAvailable, "container strategy not built yet"});
}

Result<CleanResult, StrategyError> DockerStrategy::execute(const std::vector<std::string>&) const {
  return Err(StrategyError{StrategyError::Kind::NotAvailable, "container strategy not built yet"});
}

}  // namespace kestrum
