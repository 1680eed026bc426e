#include "platform/os_path.hpp"
#include "scan/global_caches.hpp"

#include <system_error>

#include "base/path_parts.hpp"
#include "base/text.hpp"
#include "scan/tilde.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;

CacheLocation global_location(const GlobalRulePair& pair, fs::path path, std::string name) {
  const GlobalCacheRule& rule = *pair.rule;
  CacheLocation location =
      rule_location(std::move(path), std::move(name), rule.risk, rule.description, pair.category);
  location.platforms = rule.platforms;
  location.requiresElevation = rule.requires_elevation;
  location.preserveRoot = rule.preserve_root;
  location.globPattern = rule.glob_pattern;
  return location;
}

bool is_folder(const fs::path& path) {
  if (!os_can_name(path.native())) return false;
  std::error_code error;
  return fs::is_directory(path, error);
}

// The folders a pattern rule yields: the expanded path's last component matched against the
// entries of the folder above it, which is listed as written.
std::vector<GlobMatch> pattern_matches(const std::string& expanded) {
  const auto split = split_last_component(fs::path(expanded));
  if (!split || !is_valid_utf8(split->name.native()) || !os_can_name(split->parent.native()))
    return {};
  std::error_code error;
  fs::directory_iterator listing(split->parent, error);
  if (error) return {};
  return glob_directory_matches(std::move(listing), NamePattern(split->name.native()));
}

void find_for_rule(const GlobalRulePair& pair, ScanState& state) {
  const GlobalCacheRule& rule = *pair.rule;
  const std::string expanded = expand_tilde(rule.path);
  state.searching(utf8_lossy(expanded));

  std::vector<CacheLocation> yielded;
  // Only "*" in the path as written selects the pattern branch; "?", "[" or "{" alone do not.
  if (rule.glob_pattern || rule.path.find('*') != std::string::npos) {
    for (GlobMatch& match : pattern_matches(expanded)) {
      yielded.push_back(
          global_location(pair, std::move(match.path), rule.name + " (" + match.name + ")"));
    }
  } else if (is_folder(expanded)) {
    yielded.push_back(global_location(pair, fs::path(expanded), rule.name));
  }
  for (CacheLocation& location : yielded) {
    if (rule.recursive_scan) state.recursive_scan_roots.push_back(location.path);
    state.found(std::move(location));
  }
}

}  // namespace

std::vector<GlobMatch> glob_directory_matches(fs::directory_iterator listing,
                                              const NamePattern& pattern) {
  std::vector<GlobMatch> matches;
  std::error_code error;
  // An error while listing ends the listing (the iterator becomes the end); what was read counts.
  for (; listing != fs::directory_iterator(); listing.increment(error)) {
    const fs::directory_entry& entry = *listing;
    const std::string name = entry.path().filename().native();
    if (!is_valid_utf8(name) || !pattern.matches(name)) continue;
    std::error_code entry_error;
    if (!entry.is_directory(entry_error)) continue;  // unreadable entries are passed over
    matches.push_back(GlobMatch{entry.path(), name});
  }
  return matches;
}

void find_global_caches(const std::vector<GlobalRulePair>& pairs, std::string_view platform,
                        ScanState& state) {
  for (const GlobalRulePair& pair : pairs) {
    if (applies_to_platform(pair.rule->platforms, platform)) find_for_rule(pair, state);
  }
}

}  // namespace kestrum
