#include "platform/walker.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_tree.hpp"
#include "support/unprivileged.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;

char kind_letter(EntryKind kind) {
  switch (kind) {
    case EntryKind::Folder:
      return 'F';
    case EntryKind::Link:
      return 'L';
    case EntryKind::Other:
      return 'O';
  }
  return '?';
}

// The current entry as "<level> <kind> <path below the start>".
std::string entry_text(DirectoryWalker& walker) {
  const WalkEntry& entry = walker.entry();
  return std::to_string(entry.level) + " " + kind_letter(entry.kind) + " " +
         std::string(walker.relative_path());
}

// Every item of a walk as "<level> <kind> <path below the start>" or "error: <message>";
// `on_entry` sees each entry right after it is yielded (and may skip the folder).
std::vector<std::string> walk_items(const fs::path& start, std::size_t max_depth = kNoDepthLimit,
                                    const std::function<void(DirectoryWalker&)>& on_entry = {}) {
  DirectoryWalker walker(start.native(), max_depth);
  std::vector<std::string> items;
  for (;;) {
    const auto step = walker.next();
    if (step == DirectoryWalker::Step::End) return items;
    if (step == DirectoryWalker::Step::Error) {
      items.push_back("error: " + walker.error().message());
      continue;
    }
    items.push_back(entry_text(walker));
    if (on_entry) on_entry(walker);
  }
}

// The same walk told by the standard library's iterator, which lists in the same order.
std::vector<std::string> reference_items(const fs::path& start) {
  std::vector<std::string> items{"0 F "};
  for (auto it = fs::recursive_directory_iterator(start); it != fs::recursive_directory_iterator();
       ++it) {
    const char kind = it->is_symlink() ? 'L' : it->is_directory() ? 'F' : 'O';
    items.push_back(std::to_string(it.depth() + 1) + " " + kind + " " +
                    it->path().lexically_relative(start).native());
  }
  return items;
}

// A tree with files, folders, links to a folder and to a file, and an empty folder.
void build_mixed_tree(const TempTree& tree) {
  tree.file("p/a/x", 3);
  tree.file("p/a/b/y", 5);
  tree.file("p/c", 7);
  tree.dir("p/empty");
  tree.symlink("p/to_a", tree / "p/a");
  tree.symlink("p/to_c", tree / "p/c");
  tree.symlink("p/a/outside", tree.root());
}

TEST(DirectoryWalker, YieldsTheStartThenEverythingDepthFirstWithoutFollowingLinks) {
  TempTree tree;
  build_mixed_tree(tree);
  const auto items = walk_items(tree / "p");
  EXPECT_EQ(items, reference_items(tree / "p"));
  EXPECT_EQ(items.size(), 10u);
  // The links are there as links, and nothing below them was walked.
  EXPECT_NE(std::find(items.begin(), items.end(), "1 L to_a"), items.end());
  EXPECT_NE(std::find(items.begin(), items.end(), "2 L a/outside"), items.end());
}

TEST(DirectoryWalker, FolderListedInManyBatchesGivesEveryEntryOnceInOrder) {
  // Far more than one read of the listing holds, with names of every length up to the longest,
  // and names that only begin like "." and "..".
  TempTree tree;
  for (int i = 0; i < 1500; ++i) {
    const std::string name =
        std::to_string(i) + std::string(static_cast<std::size_t>(i % 240), 'n');
    tree.file("p/" + name);
  }
  tree.file("p/...");
  tree.file("p/.hidden");
  tree.dir("p/..folder");
  tree.file("p/..folder/" + std::string(255, 'x'));
  const auto items = walk_items(tree / "p");
  EXPECT_EQ(items, reference_items(tree / "p"));
  EXPECT_EQ(items.size(), 1 + 1500 + 4u);
}

TEST(DirectoryWalker, MaximumDepthYieldsFoldersAtThatDepthWithoutEnteringThem) {
  TempTree tree;
  build_mixed_tree(tree);
  EXPECT_EQ(walk_items(tree / "p", 0), std::vector<std::string>{"0 F "});
  const auto items = walk_items(tree / "p", 1);
  EXPECT_EQ(items.size(), 6u);  // the start and its five entries
  for (const std::string& item : items)
    EXPECT_TRUE(item.starts_with("0") || item.starts_with("1"));
}

TEST(DirectoryWalker, SkippingAFolderLeavesOutItsContentsOnly) {
  TempTree tree;
  build_mixed_tree(tree);
  const auto items = walk_items(tree / "p", kNoDepthLimit, [](DirectoryWalker& walker) {
    if (walker.entry().name == "a") walker.skip_current_folder();
  });
  EXPECT_NE(std::find(items.begin(), items.end(), "1 F a"), items.end());
  for (const std::string& item : items)
    EXPECT_FALSE(item.find(" a/") != std::string::npos) << item;
  EXPECT_EQ(items.size(), 6u);
}

TEST(DirectoryWalker, StartThatIsALinkToAFolderIsYieldedAsALinkAndWalked) {
  TempTree tree;
  build_mixed_tree(tree);
  DirectoryWalker walker((tree / "p/to_a").native());
  ASSERT_EQ(walker.next(), DirectoryWalker::Step::Entry);
  EXPECT_EQ(walker.entry().kind, EntryKind::Link);
  EXPECT_EQ(walker.entry().name, "to_a");
  std::vector<std::string> paths;
  while (walker.next() == DirectoryWalker::Step::Entry)
    paths.emplace_back(walker.entry_path());
  std::sort(paths.begin(), paths.end());
  const std::string base = (tree / "p/to_a").native();
  EXPECT_EQ(paths,
            (std::vector<std::string>{base + "/b", base + "/b/y", base + "/outside", base + "/x"}));
}

TEST(DirectoryWalker, StartThatIsAFileOrMissing) {
  TempTree tree;
  const fs::path file = tree.file("f.txt", 11);
  DirectoryWalker walker(file.native());
  ASSERT_EQ(walker.next(), DirectoryWalker::Step::Entry);
  EXPECT_EQ(walker.entry().kind, EntryKind::Other);
  EXPECT_EQ(walker.entry().name, "f.txt");
  EXPECT_EQ(walker.entry_length(), 11u);
  EXPECT_EQ(walker.next(), DirectoryWalker::Step::End);

  const fs::path missing = tree / "missing";
  EXPECT_EQ(walk_items(missing),
            std::vector<std::string>{"error: IO error for operation on " + missing.native() +
                                     ": No such file or directory (os error 2)"});
}

TEST(DirectoryWalker, StartNameComesFromTheLastComponent) {
  TempTree tree;
  tree.dir("p/q");
  for (const std::string& start : {(tree / "p/q/").native(), (tree / "p/q/.").native()}) {
    DirectoryWalker walker(start);
    ASSERT_EQ(walker.next(), DirectoryWalker::Step::Entry) << start;
    EXPECT_EQ(walker.entry().name, "q") << start;
  }
  DirectoryWalker root("/", 0);
  ASSERT_EQ(root.next(), DirectoryWalker::Step::Entry);
  EXPECT_EQ(root.entry().name, "/");
}

TEST(DirectoryWalker, JoinsNamesWithoutDoublingATrailingSeparator) {
  TempTree tree;
  tree.file("p/x");
  DirectoryWalker walker((tree / "p/").native());
  ASSERT_EQ(walker.next(), DirectoryWalker::Step::Entry);
  ASSERT_EQ(walker.next(), DirectoryWalker::Step::Entry);
  EXPECT_EQ(walker.entry_path(), (tree / "p/x").native());
  EXPECT_EQ(walker.relative_path(), "x");
}

TEST(DirectoryWalker, LengthsAndLookupsBesideAnEntry) {
  TempTree tree;
  tree.file("p/a/big", 4096);
  tree.file("p/a/package.json", 2);
  tree.symlink("p/a/dangling", tree / "nowhere");
  DirectoryWalker walker((tree / "p").native());
  std::size_t checked = 0;
  while (walker.next() == DirectoryWalker::Step::Entry) {
    if (walker.entry().name == "big") {
      EXPECT_EQ(walker.entry_length(), 4096u);
      EXPECT_TRUE(walker.exists_beside("package.json"));
      EXPECT_FALSE(walker.exists_beside("Cargo.toml"));
      EXPECT_FALSE(walker.exists_beside("dangling"));  // links are followed
      EXPECT_TRUE(walker.exists_beside(""));           // the folder itself
      ++checked;
    }
  }
  EXPECT_EQ(checked, 1u);
}

TEST(DirectoryWalker, FolderThatCannotBeListedIsYieldedThenReportedAndTheWalkGoesOn) {
  if (!testing::runs_unprivileged()) return;
  TempTree tree;
  tree.file("p/locked/secret");
  tree.file("p/open/visible");
  ASSERT_EQ(::chmod((tree / "p/locked").c_str(), 0), 0);
  const auto items = walk_items(tree / "p");
  const auto locked = std::find(items.begin(), items.end(), "1 F locked");
  ASSERT_NE(locked, items.end());
  ASSERT_NE(locked + 1, items.end());
  EXPECT_EQ(*(locked + 1), "error: IO error for operation on " + (tree / "p/locked").native() +
                               ": Permission denied (os error 13)");
  EXPECT_NE(std::find(items.begin(), items.end(), "2 O open/visible"), items.end());
  EXPECT_EQ(items.size(), 5u);
}

// Makes `depth` nested folders named `name` below `root`, one system call at a time relative to
// the previous one, and a file "leaf" of five bytes at the bottom.
void make_chain(const fs::path& root, std::size_t depth, const std::string& name) {
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (std::size_t i = 0; i < depth; ++i) {
    ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
    const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  const int leaf = ::openat(fd, "leaf", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(leaf, 0);
  ASSERT_EQ(::write(leaf, "12345", 5), 5);
  ::close(leaf);
  ::close(fd);
}

// Removes a chain made by make_chain by pulling it up one level at a time, so that no path used
// is long (the standard library's removal cannot reach past PATH_MAX).
void remove_chain(const fs::path& root, const std::string& name) {
  const fs::path top = root / name;
  const fs::path lifted = root / "lifted";
  while (fs::exists(top)) {
    const bool deeper = fs::exists(top / name);
    if (deeper) fs::rename(top / name, lifted);
    fs::remove_all(top);
    if (!deeper) break;
    fs::rename(lifted, top);
  }
}

std::size_t open_descriptor_count() {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

TEST(DirectoryWalker, WalksTenThousandFoldersDeepPastPathMaxWithFewDescriptors) {
  TempTree tree;
  constexpr std::size_t kDepth = 10000;
  make_chain(tree.root(), kDepth, "d");
  struct Cleanup {
    const TempTree& tree;
    ~Cleanup() { remove_chain(tree.root(), "d"); }
  } cleanup{tree};

  const std::size_t descriptors_before = open_descriptor_count();
  DirectoryWalker walker((tree / "d").native());
  std::size_t entries = 0;
  std::size_t deepest = 0;
  std::string leaf_path;
  for (auto step = walker.next(); step != DirectoryWalker::Step::End; step = walker.next()) {
    ASSERT_EQ(step, DirectoryWalker::Step::Entry) << walker.error().message();
    ++entries;
    deepest = std::max(deepest, walker.entry().level);
    if (walker.entry().name == "leaf") {
      EXPECT_EQ(walker.entry_length(), 5u);
      leaf_path = std::string(walker.entry_path());
      EXPECT_LE(open_descriptor_count(), descriptors_before + kMaxOpenFolders + 1);
    }
  }
  EXPECT_EQ(entries, kDepth + 1);  // the folders and the leaf
  EXPECT_EQ(deepest, kDepth);
  ASSERT_GT(leaf_path.size(), static_cast<std::size_t>(PATH_MAX));
  EXPECT_EQ(open_descriptor_count(), descriptors_before);

  // A start beyond PATH_MAX works as well.
  const std::string bottom = leaf_path.substr(0, leaf_path.size() - std::string("/leaf").size());
  EXPECT_EQ(walk_items(bottom), (std::vector<std::string>{"0 F ", "1 O leaf"}));
}

// A chain deeper than the descriptor bound with files and a side folder at every level, so that
// folders are closed with entries still to come, read ahead and opened again on the way back.
void build_comb(const TempTree& tree, std::size_t depth) {
  std::string relative = "comb";
  for (std::size_t i = 0; i < depth; ++i) {
    tree.file(relative + "/before" + std::to_string(i), i);
    tree.file(relative + "/side/f", 1);
    tree.file(relative + "/zafter", 2);
    relative += "/c";
  }
  tree.dir(relative);
}

TEST(DirectoryWalker, FoldersClosedToSaveDescriptorsAreReadAheadAndWalkedInOrder) {
  TempTree tree;
  build_comb(tree, 3 * kMaxOpenFolders);
  const auto items = walk_items(tree / "comb");
  EXPECT_EQ(items, reference_items(tree / "comb"));
  EXPECT_EQ(items.size(), 1 + 3 * kMaxOpenFolders * 5);
}

// Walks the comb and, once at its bottom, calls `change` (the folders above are then well past
// the descriptor bound, closed); gives every item.
std::vector<std::string> walk_comb_changing_it(const TempTree& tree, std::size_t depth,
                                               const std::function<void()>& change) {
  bool changed = false;
  auto items = walk_items(tree / "comb", kNoDepthLimit, [&](DirectoryWalker& walker) {
    if (!changed && walker.entry().level == depth) {
      change();
      changed = true;
    }
  });
  EXPECT_TRUE(changed);
  return items;
}

std::string comb_folder(std::size_t level) {
  std::string relative = "comb";
  for (std::size_t i = 0; i < level; ++i)
    relative += "/c";
  return relative;
}

TEST(DirectoryWalker, ClosedFolderIsFoundAgainWhenTheChildItLeftWasMovedAway) {
  TempTree tree;
  constexpr std::size_t kDepth = 2 * kMaxOpenFolders;
  build_comb(tree, kDepth);
  const auto expected = reference_items(tree / "comb");
  // The level-5 folder goes elsewhere while the walk is below it; coming back up, its ".." is no
  // longer the folder above it, but that folder is still where it was. The moved folder itself is
  // finished where it now is, under the names it had.
  const auto items = walk_comb_changing_it(
      tree, kDepth, [&] { fs::rename(tree / comb_folder(5), tree / "moved"); });
  EXPECT_EQ(items, expected);
}

TEST(DirectoryWalker, ClosedFolderThatVanishedIsAnErrorAndTheWalkGoesOnAboveIt) {
  TempTree tree;
  constexpr std::size_t kDepth = 2 * kMaxOpenFolders;
  build_comb(tree, kDepth);
  const auto expected = reference_items(tree / "comb");
  const auto items = walk_comb_changing_it(tree, kDepth, [&] {
    fs::rename(tree / comb_folder(5), tree / "moved5");
    fs::rename(tree / comb_folder(4), tree / "moved4");
  });
  const std::string error = "error: IO error for operation on " + (tree / comb_folder(4)).native() +
                            ": No such file or directory (os error 2)";
  const auto error_at = std::find(items.begin(), items.end(), error);
  ASSERT_NE(error_at, items.end());
  // Nothing more of the vanished folder is listed from wherever ".." led ...
  for (auto it = error_at + 1; it != items.end(); ++it) {
    EXPECT_FALSE(it->starts_with("error")) << *it;
    EXPECT_EQ(it->find(" c/c/c/c/"), std::string::npos) << *it;
  }
  // ... and everything of the folders above it comes once.
  for (const std::string& item : expected) {
    if (item.find(" c/c/c/c/") != std::string::npos) continue;
    EXPECT_EQ(std::count(items.begin(), items.end(), item), 1) << item;
  }
}

// Walks `name` below `parent` through a share of `parent` taken by a walk of it that is over by
// then, after `between` ran; gives the items as walk_items does.
std::vector<std::string> walk_shared(const fs::path& parent, const std::string& name,
                                     std::size_t max_open_folders,
                                     const std::function<void()>& between = {}) {
  std::shared_ptr<const SharedFolder> folder;
  {
    DirectoryWalker outer(parent.native(), 1);
    while (!folder && outer.next() == DirectoryWalker::Step::Entry) {
      if (outer.entry().level == 1) folder = outer.share_folder();
    }
  }  // the walk that shared it is over
  EXPECT_NE(folder, nullptr);
  if (between) between();
  DirectoryWalker walker(folder, (parent / name).native(), kNoDepthLimit, max_open_folders);
  std::vector<std::string> items;
  for (;;) {
    const auto step = walker.next();
    if (step == DirectoryWalker::Step::End) return items;
    items.push_back(step == DirectoryWalker::Step::Error ? "error: " + walker.error().message()
                                                         : entry_text(walker));
  }
}

TEST(DirectoryWalker, SubFolderWalkedThroughASharedFolderGivesTheWalkOfItsPath) {
  TempTree tree;
  build_mixed_tree(tree);
  build_comb(tree, 2 * kMaxOpenFolders);
  fs::rename(tree / "comb", tree / "p/comb");
  EXPECT_EQ(walk_shared(tree / "p", "a", kMaxOpenFolders), reference_items(tree / "p/a"));
  // Deeper than its own bound of descriptors, too.
  EXPECT_EQ(walk_shared(tree / "p", "comb", 4), reference_items(tree / "p/comb"));
}

TEST(DirectoryWalker, SharedFolderOutlivesTheWalkThatSharedIt) {
  TempTree tree;
  build_mixed_tree(tree);
  // The share is taken of "p", which then goes elsewhere: the sub-folder is still reached in it.
  const auto items =
      walk_shared(tree / "p", "a", kMaxOpenFolders, [&] { fs::rename(tree / "p", tree / "q"); });
  EXPECT_EQ(items, reference_items(tree / "q/a"));
}

TEST(DirectoryWalker, SubFolderReplacedByALinkIsNotWalkedThroughIt) {
  TempTree tree;
  build_mixed_tree(tree);
  tree.file("elsewhere/secret", 1);
  const auto items = walk_shared(tree / "p", "a", kMaxOpenFolders, [&] {
    fs::remove_all(tree / "p/a");
    fs::create_directory_symlink(tree / "elsewhere", tree / "p/a");
  });
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0], "0 F ");
  EXPECT_TRUE(items[1].starts_with("error: IO error for operation on " + (tree / "p/a").native()))
      << items[1];
}

}  // namespace
}  // namespace kestrum
