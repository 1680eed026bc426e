// The logging facade: records with a target, written through spdlog. A record goes to the logger
// registered under its target's name (e.g. "kestrum::strategies::docker"); when the program has
// registered none, the record is dropped. Library code only writes; programs set up the loggers.
#pragma once

#include <string_view>

namespace kestrum {

void log_info(std::string_view target, std::string_view message);

}  // namespace kestrum
