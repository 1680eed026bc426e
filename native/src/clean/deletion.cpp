#include "clean/deletion.hpp"
#include "platform/os_path.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>

#include "base/text.hpp"
#include "platform/canonical_forms.hpp"
#include "platform/remove_tree.hpp"
#include "platform/tree_size.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;

enum class Mode {
  WholeTree,
  PreservedRoot,
  // Strictly below a preserved root and no folder itself (a file, a link): unlinked by its name,
  // as emptying that root would, where a whole-tree deletion refuses anything but a folder.
  EntryOfPreservedRoot,
};

bool is_preserved(const fs::path& path, const PathSet& preserve_roots, PreserveLookup lookup) {
  if (lookup == PreserveLookup::AsGiven) return preserve_roots.contains(path);
  const auto canonical = canonical_form(path);
  return canonical && preserve_roots.contains(*canonical);
}

Mode mode_of(const fs::path& path, const PathSet& preserve_roots, PreserveLookup lookup) {
  if (preserve_roots.empty()) return Mode::WholeTree;
  if (is_preserved(path, preserve_roots, lookup)) return Mode::PreservedRoot;
  // Where the entry itself lies, a link included, not where it leads. As given, a ".." would
  // make the text lie about where that is.
  const auto entry =
      lookup == PreserveLookup::AsGiven ? std::optional<fs::path>(path) : entry_form(path);
  if (!entry) return Mode::WholeTree;
  const auto components = path_components(entry->native());
  if (std::find(components.begin(), components.end(), "..") != components.end()) {
    return Mode::WholeTree;
  }
  const bool below = std::any_of(preserve_roots.begin(), preserve_roots.end(),
                                 [&](const fs::path& root) { return path_inside(*entry, root); });
  if (!below) return Mode::WholeTree;
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  return !error && !fs::is_directory(status) ? Mode::EntryOfPreservedRoot : Mode::WholeTree;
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

  // Deletes a file or link inside a preserved root by its name. A link is credited with nothing:
  // only the link goes, and the root's own size never counted what links in it lead to.
  void clean_entry(const fs::path& path, std::uint64_t size_before) {
    std::error_code error;
    const bool link = fs::is_symlink(fs::symlink_status(path, error));
    auto status = remove_entry(path, links_above_);
    if (!status) return failed(path, status.error());
    removed(path, link ? 0 : size_before, true);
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
    // A dry run does not consult the preserved roots.
    const Mode mode = dry_run ? Mode::WholeTree : mode_of(path, preserve_roots, lookup);
    // Gone already (or never there): nothing to report, but its index stays used. An entry of a
    // preserved root is there when its name is, as when the root is emptied: a link that leads
    // nowhere is still deleted.
    if (mode != Mode::EntryOfPreservedRoot && !exists_following_links(path)) continue;
    // Announced before measuring, so a front end can show the path during a long walk.
    sink.send(CleanEvent{CleanEvent::Removing{path_lossy_text(path), index}});
    const std::uint64_t size_before = tree_size(path);
    if (dry_run) {
      cleaner.removed(path, size_before, true);
      continue;
    }
    switch (mode) {
      case Mode::PreservedRoot:
        cleaner.clean_preserved_root(path, size_before);
        break;
      case Mode::EntryOfPreservedRoot:
        cleaner.clean_entry(path, size_before);
        break;
      case Mode::WholeTree:
        cleaner.clean_whole_tree(path, size_before);
        break;
    }
  }
  return cleaner.finish();
}

}  // namespace kestrum
