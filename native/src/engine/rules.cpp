// Placeholder until the rules loader is built.
#include "engine/rules.hpp"

namespace kestrum {

Result<CacheRules> load_cache_rules(const std::filesystem::path&) {
  return Err(std::string("Failed to read rules file: rules loader not built yet"));
}

ScanInput make_scan_input(const CacheRules& rules, std::string platform) {
  return ScanInput{rules, std::move(platform)};
}

}  // namespace kestrum
