#include "helper/path_checks.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/path_compare.hpp"
#include "base/text.hpp"
#include "clean/deletion.hpp"
#include "model/event_sink.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;

bool is_protected_root(const fs::path& path) {
  return std::any_of(PROTECTED_ROOTS.begin(), PROTECTED_ROOTS.end(),
                     [&](std::string_view root) { return paths_equal(path, fs::path(root)); });
}

}  // namespace

std::optional<std::string> path_refusal(const fs::path& path) {
  const std::string text = path_lossy_text(path);
  if (!path.is_absolute()) return "Path is not absolute: " + text;
  // Plain text on purpose: a name such as "a..b" is refused too, rather than reasoning about
  // which spellings could climb out of the chosen folder.
  if (text.find("..") != std::string::npos) return "Path contains traversal: " + text;
  if (is_protected_root(path)) return "Path is forbidden: " + text;
  return std::nullopt;
}

CleanResult handle_elevated_request(const ElevatedCleanRequest& request) {
  std::vector<fs::path> kept;
  std::vector<std::pair<fs::path, std::string>> refusals;
  for (const fs::path& path : request.paths) {
    if (auto refusal = path_refusal(path)) {
      refusals.emplace_back(path, std::move(*refusal));
    } else {
      kept.push_back(path);
    }
  }
  // Taken as received and unchecked: the set only decides whether a path that passed the checks
  // is emptied instead of deleted.
  const PathSet preserve_roots(request.preserveRootPaths.begin(), request.preserveRootPaths.end());
  DiscardingSink<CleanEvent> sink;
  CleanResult result =
      clean_paths(kept, /*dry_run=*/false, preserve_roots, sink, PreserveLookup::AsGiven);
  std::move(refusals.begin(), refusals.end(), std::back_inserter(result.failed));
  return result;
}

}  // namespace kestrum
