// A managed cleanup strategy: a tool that cleans its own caches. It tells whether the tool can be
// used here, offers a fixed list of options with the bytes each would free, and runs the chosen
// ones. Strategies keep no state; every call starts its own child processes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "model/location.hpp"

namespace kestrum {

enum class Availability { Available, NeedsElevation, Unavailable };

// "Available", "NeedsElevation" or "Unavailable".
std::string_view availability_name(Availability availability);

struct CleanupOption {
  std::string id;
  std::string label;
  std::string description;
  std::uint64_t size = 0;
  RiskLevel risk = RiskLevel::Low;

  bool operator==(const CleanupOption&) const = default;
};

struct StrategyError {
  enum class Kind { NotAvailable, CommandFailed, ParseError };
  Kind kind;
  std::string text;

  // "Not available: ", "Command failed: " or "Parse error: " followed by the text.
  std::string display() const;
};

class CleanupStrategy {
 public:
  virtual ~CleanupStrategy() = default;
  virtual Availability probe() const = 0;
  virtual Result<std::vector<CleanupOption>, StrategyError> get_cleanup_options() const = 0;
  virtual Result<CleanResult, StrategyError> execute(
      const std::vector<std::string>& option_ids) const = 0;
};

// The pseudo-paths of what a strategy cleans, for results and failures that belong to no file:
// "managed://" and the strategy's name; for one of its options, then "/" and the option's id
// (also when that id is empty).
std::string managed_pseudo_path(std::string_view strategy);
std::string managed_pseudo_path(std::string_view strategy, std::string_view option_id);

// The strategy registered under `name` (exact match; only "docker"), or none.
std::unique_ptr<CleanupStrategy> get_strategy(std::string_view name);

}  // namespace kestrum
