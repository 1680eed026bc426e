#include "strategies/cleanup_strategy.hpp"

#include "strategies/docker.hpp"

namespace kestrum {

std::string_view availability_name(Availability availability) {
  switch (availability) {
    case Availability::Available:
      return "Available";
    case Availability::NeedsElevation:
      return "NeedsElevation";
    case Availability::Unavailable:
      return "Unavailable";
  }
  // Reached only for a value outside the enum; it reads as the least permissive state.
  return "Unavailable";
}

std::string StrategyError::display() const {
  switch (kind) {
    case Kind::NotAvailable:
      return "Not available: " + text;
    case Kind::CommandFailed:
      return "Command failed: " + text;
    case Kind::ParseError:
      return "Parse error: " + text;
  }
  // A value outside the enum shows the bare text.
  return text;
}

std::string managed_pseudo_path(std::string_view strategy) {
  std::string path = "managed://";
  path += strategy;
  return path;
}

std::string managed_pseudo_path(std::string_view strategy, std::string_view option_id) {
  std::string path = managed_pseudo_path(strategy);
  path += '/';
  path += option_id;
  return path;
}

std::unique_ptr<CleanupStrategy> get_strategy(std::string_view name) {
  // Each call builds a new strategy owned by the caller; any other name, including a different
  // case, gives null.
  if (name == kDockerStrategyName) return std::make_unique<DockerStrategy>();
  return nullptr;
}

}  // namespace kestrum
