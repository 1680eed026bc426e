// The project walk in parallel, reported in walk order: the thread of the scan lists each project
// folder itself and hands every sub-folder that the walk enters to a walk of its own on the worker
// pool. Each such part keeps its place in line, and the findings and failures of a part are
// reported, in the order its walk met them, once everything before it in the walk was reported.
// So the events and the locations come exactly as one walk from top to bottom would give them;
// only the work below the first level runs side by side.
#include "scan/project_search.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>

#include "base/path_parts.hpp"
#include "base/text.hpp"
#include "platform/os_path.hpp"
#include "platform/walker.hpp"
#include "rules/scan_rules.hpp"
#include "scan/name_pattern.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;

// Names that are never examined further and never entered.
constexpr std::array<std::string_view, 5> kSkippedNames = {".git", ".svn", ".hg", ".DS_Store",
                                                           "__pycache__"};

// Walks of sub-folders that run at once, and the descriptors each may hold: together they stay
// far below the usual limit of a process's descriptors.
constexpr int kMaxPartWalks = 8;
constexpr std::size_t kMaxOpenFoldersPerPart = 16;
// Parts that may be done or under way ahead of the one being reported, which bounds what waits.
constexpr std::size_t kMaxPartsAhead = 256;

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

// What the whole phase shares with every walk; read only while walks run.
struct SearchContext {
  std::vector<CompiledRule> rules;
  std::vector<NamePattern> excludes;
  std::size_t max_depth;
};

// A location found or a failure of the walk, in walk order.
using Finding = std::variant<CacheLocation, ScanEvent::Error>;
using Findings = std::vector<Finding>;

// What the walk does with one entry.
struct Decision {
  enum class Kind { PassOver, LeaveOutContents, Report, GoOn };
  Kind kind = Kind::PassOver;
  const CompiledRule* rule = nullptr;  // for `Report`
};

// Whether one of the rule's indicators exists in the folder that holds the entry (for the project
// folder itself, the folder above it, or the folder itself when nothing is above it).
bool indicator_present(const ProjectArtifactRule& rule, DirectoryWalker& walker,
                       const fs::path* project_path) {
  if (!rule.indicators) return true;
  const WalkEntry& entry = walker.entry();
  for (const std::string& indicator : *rule.indicators) {
    if (entry.level > 0) {
      if (walker.exists_beside(indicator)) return true;
      continue;
    }
    const auto split = split_last_component(*project_path);
    const fs::path folder = split ? split->parent : *project_path;
    if (exists_following_links(folder / indicator)) return true;
  }
  return false;
}

// `project_path` is needed only for the project folder itself (level 0 of its walker).
Decision examine(DirectoryWalker& walker, const fs::path* project_path,
                 const SearchContext& context) {
  const WalkEntry& entry = walker.entry();
  const bool folder = entry.kind == EntryKind::Folder;
  // A name that is not valid UTF-8 is tested as the empty text.
  const std::string_view name = is_valid_utf8(entry.name) ? entry.name : std::string_view();
  const bool excluded =
      is_skipped_name(name) ||
      std::any_of(context.excludes.begin(), context.excludes.end(),
                  [&](const NamePattern& pattern) { return pattern.matches(name); });
  if (excluded) return {folder ? Decision::Kind::LeaveOutContents : Decision::Kind::PassOver};
  if (!folder) return {Decision::Kind::PassOver};
  for (const CompiledRule& compiled : context.rules) {
    if (compiled.accepts_name(name) && indicator_present(*compiled.rule, walker, project_path)) {
      return {Decision::Kind::Report, &compiled};
    }
  }
  return {Decision::Kind::GoOn};
}

// The first component below the project folder, as text; none when it is not valid UTF-8.
std::optional<std::string> project_root_of(std::string_view first_component) {
  if (!is_valid_utf8(first_component)) return std::nullopt;
  return std::string(first_component);
}

CacheLocation project_location(const ProjectArtifactRule& rule, DirectoryWalker& walker,
                               std::optional<std::string> project_root) {
  CacheLocation location = rule_location(fs::path(std::string(walker.entry_path())), rule.name,
                                         rule.risk, rule.description, "project");
  location.pattern = rule.pattern;
  location.globPattern = rule.glob_pattern;
  location.canRegenerate = rule.can_regenerate;
  location.indicators = rule.indicators;
  location.projectRoot = std::move(project_root);
  return location;
}

ScanEvent::Error walk_failure(const DirectoryWalker& walker) {
  const WalkError& error = walker.error();
  std::optional<std::string> path;
  if (error.path) path = path_lossy_text(*error.path);
  return ScanEvent::Error{std::move(path), error.message()};
}

// Walks one sub-folder of the project folder, which the walk of the project folder has examined
// and goes into, and notes what it meets.
void walk_part(const std::shared_ptr<const SharedFolder>& project_folder, const std::string& path,
               const std::optional<std::string>& project_root, const SearchContext& context,
               Findings& findings) {
  DirectoryWalker walker(project_folder, path, context.max_depth - 1, kMaxOpenFoldersPerPart);
  for (;;) {
    const DirectoryWalker::Step step = walker.next();
    if (step == DirectoryWalker::Step::End) return;
    if (step == DirectoryWalker::Step::Error) {
      findings.emplace_back(walk_failure(walker));
      continue;
    }
    if (walker.entry().level == 0) continue;  // the sub-folder itself, examined already
    const Decision decision = examine(walker, nullptr, context);
    if (decision.kind == Decision::Kind::Report) {
      findings.emplace_back(project_location(*decision.rule->rule, walker, project_root));
    }
    if (decision.kind == Decision::Kind::Report ||
        decision.kind == Decision::Kind::LeaveOutContents) {
      walker.skip_current_folder();
    }
  }
}

// Makes room in `locations` for `count` more, the new pages of its storage touched first on
// several threads: on a virtual machine the first touch of a page can cost tens of microseconds,
// and the locations of a large scan take tens of megabytes.
void reserve_touched(std::vector<CacheLocation>& locations, std::size_t count) {
  locations.reserve(locations.size() + count);
  // Allocated storage beyond the elements, which holds no object yet; written here as bytes.
  std::byte* const room = reinterpret_cast<std::byte*>(locations.data() + locations.size());
  constexpr std::size_t kPage = 4096;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count * sizeof(CacheLocation), 64 * kPage),
                    [room](const tbb::blocked_range<std::size_t>& bytes) {
                      for (std::size_t at = bytes.begin(); at < bytes.end(); at += kPage)
                        room[at] = std::byte{0};
                    });
}

// The findings of one project folder, reported in walk order while parts of it are still walked.
//
// A location stays where its walk put it until the search of the folder ends; its event carries
// a copy made by this thread when it is reported. Tens of thousands of findings then cost this
// thread, which every one of them passes through, one copy each that it alone allocates and frees,
// and one move into the scan's locations at the end, all at once, instead of moves of what other
// threads built and frees into their memory while they allocate there.
class OrderedFindings {
 public:
  explicit OrderedFindings(ScanState& state) : state_(state) {}
  OrderedFindings(const OrderedFindings&) = delete;
  OrderedFindings& operator=(const OrderedFindings&) = delete;
  ~OrderedFindings() {
    // Only on the way out of a failure: the walks still refer to their parts.
    for (const auto& part : parts_) {
      if (!part->walk) continue;
      part->walk->cancel();
      try {
        part->walk->wait();
      } catch (...) {  // the failure that brought us here is the one that counts
      }
    }
  }

  // Met by the walk of the project folder itself: reported at once unless parts come before it.
  void add(Finding finding) {
    if (parts_.empty()) {
      Findings& kept = reported_.emplace_back();
      kept.push_back(std::move(finding));
      return report(kept.back());
    }
    if (parts_.back()->walk) parts_.push_back(std::make_unique<Part>());
    parts_.back()->findings.push_back(std::move(finding));
  }

  // A part walked on the worker pool; `walk` fills the findings it is given.
  template <class Walk>
  void add_part(Walk walk) {
    auto& part = parts_.emplace_back(std::make_unique<Part>());
    part->walk = std::make_unique<tbb::task_group>();
    part->walk->run([walk = std::move(walk), &findings = part->findings] { walk(findings); });
    while (parts_.size() > kMaxPartsAhead)
      report_first();
  }

  // Reports the rest, then appends every location found to the scan's, in walk order.
  void finish() {
    while (!parts_.empty())
      report_first();
    // Where the locations of each reported batch of findings go.
    std::vector<std::size_t> starts(reported_.size() + 1);
    starts[0] = state_.locations.size();
    for (std::size_t i = 0; i < reported_.size(); ++i) {
      starts[i + 1] =
          starts[i] + static_cast<std::size_t>(std::count_if(
                          reported_[i].begin(), reported_[i].end(), [](const Finding& f) {
                            return std::holds_alternative<CacheLocation>(f);
                          }));
    }
    reserve_touched(state_.locations, starts.back() - starts.front());
    state_.locations.resize(starts.back());
    // Moved on several threads: each location is read from memory that another thread wrote.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, reported_.size(), 256),
                      [&](const tbb::blocked_range<std::size_t>& batches) {
                        for (std::size_t i = batches.begin(); i != batches.end(); ++i) {
                          std::size_t at = starts[i];
                          for (Finding& finding : reported_[i]) {
                            if (auto* location = std::get_if<CacheLocation>(&finding))
                              state_.locations[at++] = std::move(*location);
                          }
                          Findings().swap(reported_[i]);
                        }
                      });
    reported_.clear();
  }

 private:
  struct Part {
    Findings findings;
    std::unique_ptr<tbb::task_group> walk;  // none for what the project folder's walk met
  };

  void report_first() {
    Part& part = *parts_.front();
    if (part.walk) part.walk->wait();
    for (Finding& finding : part.findings)
      report(finding);
    reported_.push_back(std::move(part.findings));
    parts_.pop_front();
  }

  // Sends the finding's event; a location stays in its finding.
  void report(Finding& finding) {
    if (const auto* location = std::get_if<CacheLocation>(&finding)) {
      state_.sink.send(ScanEvent{ScanEvent::Found{clone_cache_location(*location)}});
    } else {
      state_.sink.send(ScanEvent{std::move(std::get<ScanEvent::Error>(finding))});
    }
  }

  ScanState& state_;
  std::deque<std::unique_ptr<Part>> parts_;
  std::vector<Findings> reported_;  // what was reported, its locations not yet kept
};

void search_one(const fs::path& project_path, const SearchContext& context, ScanState& state) {
  DirectoryWalker walker(project_path.native(), context.max_depth);
  OrderedFindings findings(state);
  std::shared_ptr<const SharedFolder> project_folder;  // shared by the walks of its sub-folders
  for (;;) {
    const DirectoryWalker::Step step = walker.next();
    if (step == DirectoryWalker::Step::End) break;
    if (step == DirectoryWalker::Step::Error) {
      findings.add(walk_failure(walker));
      continue;
    }
    const WalkEntry& entry = walker.entry();
    const Decision decision = examine(walker, &project_path, context);
    switch (decision.kind) {
      case Decision::Kind::PassOver:
        break;
      case Decision::Kind::LeaveOutContents:
        walker.skip_current_folder();
        break;
      case Decision::Kind::Report:
        findings.add(
            project_location(*decision.rule->rule, walker,
                             entry.level == 0 ? std::nullopt : project_root_of(entry.name)));
        walker.skip_current_folder();  // nothing inside a match is reported
        break;
      case Decision::Kind::GoOn:
        // The project folder itself is listed here; what lies below its sub-folders, in parts.
        if (entry.level == 1 && context.max_depth > 1) {
          if (!project_folder) project_folder = walker.share_folder();
          findings.add_part([&context, project_folder, path = std::string(walker.entry_path()),
                             root = project_root_of(entry.name)](Findings& out) {
            walk_part(project_folder, path, root, context, out);
          });
          walker.skip_current_folder();
        }
        break;
    }
  }
  findings.finish();
}

}  // namespace

void search_project_folders(const std::vector<fs::path>& project_paths, std::uint32_t max_depth,
                            const std::vector<std::string>& exclude_patterns,
                            const std::vector<ProjectArtifactRule>& rules, ScanState& state) {
  SearchContext context{{}, {}, max_depth};
  for (const ProjectArtifactRule& rule : rules) {
    context.rules.push_back(CompiledRule{
        &rule, rule.glob_pattern ? std::optional<NamePattern>(rule.pattern) : std::nullopt});
  }
  for (const std::string& pattern : exclude_patterns)
    context.excludes.emplace_back(pattern);

  tbb::task_arena walks(std::min(kMaxPartWalks, tbb::this_task_arena::max_concurrency()));
  walks.execute([&] {
    for (const fs::path& project_path : project_paths) {
      if (!exists_following_links(project_path)) continue;
      state.searching(path_lossy_text(project_path));
      search_one(project_path, context, state);
    }
  });
}

}  // namespace kestrum
