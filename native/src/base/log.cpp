#include "base/log.hpp"

#include <spdlog/spdlog.h>

#include <string>

namespace kestrum {

void log_info(std::string_view target, std::string_view message) {
  // spdlog catches what its sinks throw, so a log that cannot be written never stops the work.
  if (const auto logger = spdlog::get(std::string(target))) logger->info("{}", message);
}

}  // namespace kestrum
