#include "clean/deletion.hpp"
#include "platform/os_path.hpp"

#include <string>
#include <system_error>

#include "base/text.hpp"
#include "platform/remove_tree.hpp"
#include "platform/tree_size.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;

bool is_preserved(const fs::path& path, const PathSet& preserve_roots, PreserveLookup lookup) {
  if (preserve_roots.empty()) return false;
  if (lookup == PreserveLookup::AsGiven) return preserve_roots.contains(path);
  const auto canonical = canonical_form(path);
  return canonical && preserve_roots.contains(*canonical);
}

// One call's running outcome and the events that report it.
class Cleaner {
 public:
  Cleaner(CleanEventSink& sink, LinksAbove links_above) : sink_(sink), links_above_(links_above) {}

  void removed(const fs::path& path, std::uint64_t bytes, bool announce) {
    result_.removed.push_back(path);
    result_.bytesFreed += bytes;
    if (announce) sink_.send(CleanEvent{CleanEvent::Removed{path_lossy_text(path), bytes}});
  }

  void failed(const fs::path& path, const OsError& error) {
    std::string text = error.text();
    sink_.send(CleanEvent{CleanEvent::Failed{path_lossy_text(path), text}});
    result_.failed.emplace_back(path, std::move(text));
  }

  // Deletes the folder with all it holds; a link is removed as a link.
  void clean_whole_tree(const fs::path& path, std::uint64_t size_before) {
    auto status = remove_tree(path, links_above_);
    if (!status) return failed(path, status.error());
    removed(path, size_before, true);
  }

  // Deletes what the folder holds and keeps the folder. A child that stays is recorded under its
  // own path without a message; the folder is credited with what actually went.
  void clean_preserved_root(const fs::path& path, std::uint64_t size_before) {
    auto child_failures = remove_folder_contents(path, links_above_);
    if (!child_failures) return failed(path, child_failures.error());
    std::uint64_t freed = size_before;
    if (!child_failures->empty()) {
      for (const EntryFailure& child : *child_failures) {
        result_.failed.emplace_back(path / child.name, child.error.text());
      }
      const std::uint64_t size_after = tree_size(path);
      if (size_after >= size_before) return;
      freed = size_before - size_after;
    }
    removed(path, freed, freed != 0);
  }

  CleanResult finish() {
    sink_.send(CleanEvent{CleanEvent::Completed{result_.bytesFreed}});
    return std::move(result_);
  }

 private:
  CleanEventSink& sink_;
  LinksAbove links_above_;
  CleanResult result_;
};

}  // namespace

CleanResult clean_paths(const std::vector<fs::path>& paths, bool dry_run,
                        const PathSet& preserve_roots, CleanEventSink& sink,
                        PreserveLookup lookup) {
  sink.send(CleanEvent{CleanEvent::Started{paths.size()}});
  // The helper (as given) deletes with administrator rights and is sent canonical paths, free of
  // links: a link on the way to one means the tree was changed since, and is not followed.
  Cleaner cleaner(sink,
                  lookup == PreserveLookup::AsGiven ? LinksAbove::Refuse : LinksAbove::Follow);
  for (std::size_t index = 0; index < paths.size(); ++index) {
    const fs::path& path = paths[index];
    // Gone already (or never there): nothing to report, but its index stays used.
    if (!exists_following_links(path)) continue;
    // Announced before measuring, so a front end can show the path during a long walk.
    sink.send(CleanEvent{CleanEvent::Removing{path_lossy_text(path), index}});
    const std::uint64_t size_before = tree_size(path);
    if (dry_run) {
      cleaner.removed(path, size_before, true);
    } else if (is_preserved(path, preserve_roots, lookup)) {
      cleaner.clean_preserved_root(path, size_before);
    } else {
      cleaner.clean_whole_tree(path, size_before);
    }
  }
  return cleaner.finish();
}

}  // namespace kestrum
