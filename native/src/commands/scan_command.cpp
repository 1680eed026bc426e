#include "commands/scan_command.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <string_view>
#include <variant>

#include "base/text.hpp"
#include "commands/allow_list.hpp"
#include "commands/args.hpp"
#include "commands/commands.hpp"
#include "commands/throttle.hpp"
#include "platform/canonical_forms.hpp"
#include "platform/memory_release.hpp"
#include "scan/parent_relations.hpp"
#include "scan/scanner.hpp"

namespace kestrum {

void sort_locations_by_size(std::vector<CacheLocation>& locations) {
  // The positions are sorted, then each location is moved once along the cycles of that order:
  // locations are large, and a stable sort of them would merge them through a buffer half their
  // size.
  std::vector<std::size_t> order(locations.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return locations[a].size > locations[b].size;
  });
  for (std::size_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) continue;
    CacheLocation held = std::move(locations[start]);
    for (std::size_t at = start;;) {
      const std::size_t from = order[at];  // the location that belongs at `at`
      order[at] = at;
      if (from == start) {
        locations[at] = std::move(held);
        break;
      }
      locations[at] = std::move(locations[from]);
      at = from;
    }
  }
}

void register_found_locations(AppState& state, const std::vector<CacheLocation>& locations) {
  state.allowed_paths.write([&](PathSet& allowed) {
    state.preserve_root_paths.write([&](PathSet& preserved) {
      // Thousands of locations: resolved on several threads, each folder once per run of them.
      // Isolated: while it holds the locks, this thread helps with nothing but this.
      std::vector<std::optional<std::filesystem::path>> forms(locations.size());
      tbb::this_task_arena::isolate([&] {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, locations.size(), 256),
                          [&](const tbb::blocked_range<std::size_t>& run) {
                            CanonicalForms known;
                            for (std::size_t i = run.begin(); i != run.end(); ++i)
                              forms[i] = known.of(locations[i].path);
                          });
      });
      for (std::size_t i = 0; i < locations.size(); ++i) {
        // Managed pseudo-paths and locations that vanished since do not resolve: not registered.
        auto& canonical = forms[i];
        if (!canonical) continue;
        if (locations[i].preserveRoot) preserved.insert(*canonical);
        allowed.insert(std::move(*canonical));
      }
    });
  });
}

void UnwritableLocationSink::send(ScanEvent event) {
  if (const auto* found = std::get_if<ScanEvent::Found>(&event.value);
      found && !is_writable_path(found->location.path)) {
    std::string text = path_lossy_text(found->location.path);
    {
      std::lock_guard lock(mutex_);
      left_out_.insert(text);
    }
    next_.send(ScanEvent{ScanEvent::Error{std::move(text), std::string(kInvalidPathText)}});
    return;
  }
  if (const auto* sized = std::get_if<ScanEvent::SizeCalculated>(&event.value);
      sized && is_left_out(sized->path)) {
    return;
  }
  next_.send(std::move(event));
}

bool UnwritableLocationSink::is_left_out(const std::string& path_text) {
  // Only a text that holds U+FFFD can stand for a path that is not UTF-8, so the sizes of
  // ordinary paths never wait for the lock. (A text path spelling the same replacement
  // characters as one left out loses its progress message too; the answer still lists it.)
  constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
  if (path_text.find(kReplacementCharacter) == std::string::npos) return false;
  std::lock_guard lock(mutex_);
  return left_out_.contains(path_text);
}

void leave_out_unwritable_locations(ScanResult& result) {
  std::erase_if(result.locations,
                [](const CacheLocation& location) { return !is_writable_path(location.path); });

  std::vector<std::filesystem::path> bereaved_parents;
  std::erase_if(result.parentMap, [&](const auto& entry) {
    const auto& [child, parent] = entry;
    if (is_writable_path(child) && is_writable_path(parent)) return false;
    if (is_writable_path(parent)) bereaved_parents.push_back(parent);
    return true;
  });
  std::erase_if(result.otherSizes,
                [](const auto& entry) { return !is_writable_path(entry.first); });

  // The remainder of a parent is what its listed children leave uncovered: with a child gone,
  // its bytes belong to the remainder.
  for (const std::filesystem::path& parent : bereaved_parents) {
    const auto own = std::find_if(
        result.locations.begin(), result.locations.end(),
        [&](const CacheLocation& location) { return paths_equal(location.path, parent); });
    const std::uint64_t own_size = own == result.locations.end() ? 0 : own->size;
    const std::uint64_t covered = sum_child_sizes(result.parentMap, parent, result.locations);
    if (covered < own_size) result.otherSizes.insert_or_assign(parent, own_size - covered);
  }
}

namespace {

void run_scan_command(Invocation& call, CommandContext& context) {
  const Args args(call);
  auto channel = args.channel("onEvent");
  if (!channel) return call.reject(channel.error());
  auto project_texts = args.optional_text_list("projectPaths");
  if (!project_texts) return call.reject(project_texts.error());
  auto max_depth = args.u32("maxDepth");
  if (!max_depth) return call.reject(max_depth.error());
  auto exclude_patterns = args.text_list("excludePatterns");
  if (!exclude_patterns) return call.reject(exclude_patterns.error());

  // The scan works on its own copy, so a later init_rules leaves a running scan alone.
  auto input = context.state.loaded_rules.lock(
      [&](const std::optional<CacheRules>& loaded) -> std::optional<ScanInput> {
        if (!loaded) return std::nullopt;
        return make_scan_input(*loaded, context.platform);
      });
  if (!input) return call.reject(kRulesNotInitialized);

  std::optional<std::vector<std::filesystem::path>> project_paths;
  if (*project_texts) project_paths.emplace((*project_texts)->begin(), (*project_texts)->end());

  ThrottledEmitter emitter(**channel);
  UnwritableLocationSink sink(emitter);
  ScanResult result = run_scan(*input, project_paths, *max_depth, *exclude_patterns, sink);
  emitter.flush();

  leave_out_unwritable_locations(result);
  register_found_locations(context.state, result.locations);
  sort_locations_by_size(result.locations);

  auto text = serialize_scan_result(result);
  if (!text) return call.reject(text.error());
  call.resolve(std::move(*text));
}

}  // namespace

void scan_command(Invocation& call, CommandContext& context) {
  run_scan_command(call, context);
  // A scan of thousands of locations frees tens of megabytes on the threads it ran on; the next
  // scan may run on others, which would keep their own on top.
  release_free_memory();
}

}  // namespace kestrum
