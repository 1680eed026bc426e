#include "platform/os_path.hpp"
#include "scan/project_search.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/path_parts.hpp"
#include "base/text.hpp"
#include "platform/walker.hpp"
#include "rules/scan_rules.hpp"
#include "scan/name_pattern.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;

// Names that are never examined further and never entered.
constexpr std::array<std::string_view, 5> kSkippedNames = {".git", ".svn", ".hg", ".DS_Store",
                                                           "__pycache__"};

bool is_skipped_name(std::string_view name) {
  return std::find(kSkippedNames.begin(), kSkippedNames.end(), name) != kSkippedNames.end();
}

// A project rule with its name pattern compiled once for the whole search.
struct CompiledRule {
  const ProjectArtifactRule* rule;
  std::optional<NamePattern> pattern;  // only for rules with `glob_pattern`

  bool accepts_name(std::string_view name) const {
    return pattern ? pattern->matches(name) : name == rule->pattern;
  }
};

// What one project folder's search needs from the whole phase.
struct SearchContext {
  std::vector<CompiledRule> rules;
  std::vector<NamePattern> excludes;
  std::size_t max_depth;
  ScanState& state;
};

// Whether one of the rule's indicators exists in the folder that holds the entry (for the project
// folder itself, the folder above it, or the folder itself when nothing is above it).
bool indicator_present(const ProjectArtifactRule& rule, DirectoryWalker& walker,
                       const fs::path& project_path) {
  if (!rule.indicators) return true;
  const WalkEntry& entry = walker.entry();
  for (const std::string& indicator : *rule.indicators) {
    if (entry.level > 0) {
      if (walker.exists_beside(indicator)) return true;
      continue;
    }
    const auto split = split_last_component(project_path);
    const fs::path folder = split ? split->parent : project_path;
    if (exists_following_links(folder / indicator)) return true;
  }
  return false;
}

CacheLocation project_location(const ProjectArtifactRule& rule, DirectoryWalker& walker) {
  CacheLocation location = rule_location(fs::path(std::string(walker.entry_path())), rule.name,
                                         rule.risk, rule.description, "project");
  location.pattern = rule.pattern;
  location.globPattern = rule.glob_pattern;
  location.canRegenerate = rule.can_regenerate;
  location.indicators = rule.indicators;
  if (walker.entry().level > 0) {
    const std::string_view relative = walker.relative_path();
    const std::string_view first = relative.substr(0, relative.find('/'));
    if (is_valid_utf8(first)) location.projectRoot = std::string(first);
  }
  return location;
}

void search_one(const fs::path& project_path, const SearchContext& context) {
  DirectoryWalker walker(project_path.native(), context.max_depth);
  for (;;) {
    const DirectoryWalker::Step step = walker.next();
    if (step == DirectoryWalker::Step::End) return;
    if (step == DirectoryWalker::Step::Error) {
      const WalkError& error = walker.error();
      std::optional<std::string> path;
      if (error.path) path = path_lossy_text(*error.path);
      context.state.sink.send(ScanEvent{ScanEvent::Error{std::move(path), error.message()}});
      continue;
    }
    const WalkEntry& entry = walker.entry();
    const bool folder = entry.kind == EntryKind::Folder;
    // A name that is not valid UTF-8 is tested as the empty text.
    const std::string_view name = is_valid_utf8(entry.name) ? entry.name : std::string_view();
    const bool excluded =
        is_skipped_name(name) ||
        std::any_of(context.excludes.begin(), context.excludes.end(),
                    [&](const NamePattern& pattern) { return pattern.matches(name); });
    if (excluded || !folder) {
      if (excluded && folder) walker.skip_current_folder();
      continue;
    }
    for (const CompiledRule& compiled : context.rules) {
      if (!compiled.accepts_name(name) ||
          !indicator_present(*compiled.rule, walker, project_path)) {
        continue;
      }
      context.state.found(project_location(*compiled.rule, walker));
      walker.skip_current_folder();  // nothing inside a match is reported
      break;
    }
  }
}

}  // namespace

void search_project_folders(const std::vector<fs::path>& project_paths, std::uint32_t max_depth,
                            const std::vector<std::string>& exclude_patterns,
                            const std::vector<ProjectArtifactRule>& rules, ScanState& state) {
  SearchContext context{{}, {}, max_depth, state};
  for (const ProjectArtifactRule& rule : rules) {
    context.rules.push_back(CompiledRule{
        &rule, rule.glob_pattern ? std::optional<NamePattern>(rule.pattern) : std::nullopt});
  }
  for (const std::string& pattern : exclude_patterns)
    context.excludes.emplace_back(pattern);

  for (const fs::path& project_path : project_paths) {
    if (!exists_following_links(project_path)) continue;
    state.searching(path_lossy_text(project_path));
    search_one(project_path, context);
  }
}

}  // namespace kestrum
