// The deletion engine on real trees: every outcome of the message table, links inside and outside,
// both preserve lookups, and real permission failures (as an unprivileged user).
#include "clean/deletion.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/collecting_sink.hpp"
#include "support/temp_tree.hpp"
#include "support/unprivileged.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;
using testing::exists_no_follow;
using testing::TempTree;
using Strings = std::vector<std::string>;

struct Outcome {
  CleanResult result;
  Strings events;
};

Outcome clean(const std::vector<fs::path>& paths, bool dry_run = false, const PathSet& roots = {},
              PreserveLookup lookup = PreserveLookup::Canonical) {
  testing::CollectingSink<CleanEvent> sink;
  CleanResult result = clean_paths(paths, dry_run, roots, sink, lookup);
  return {std::move(result), testing::event_texts(sink.events())};
}

std::string started(std::size_t total) {
  return fmt::format(R"({{"type":"started","totalItems":{}}})", total);
}
std::string removing(const fs::path& path, std::size_t index) {
  return fmt::format(R"({{"type":"removing","path":"{}","index":{}}})", path.string(), index);
}
std::string removed(const fs::path& path, std::uint64_t bytes) {
  return fmt::format(R"({{"type":"removed","path":"{}","bytesFreed":{}}})", path.string(), bytes);
}
std::string failed(const fs::path& path, std::string_view error) {
  return fmt::format(R"({{"type":"failed","path":"{}","error":"{}"}})", path.string(), error);
}
std::string completed(std::uint64_t total) {
  return fmt::format(R"({{"type":"completed","totalFreed":{}}})", total);
}

using Failures = std::vector<std::pair<fs::path, std::string>>;
constexpr std::string_view kPermissionDenied = "Permission denied (os error 13)";
constexpr std::string_view kNotADirectory = "Not a directory (os error 20)";
constexpr std::string_view kLinkOnTheWay = "Too many levels of symbolic links (os error 40)";

// A folder of 100 bytes: 60 at the top, 40 below.
fs::path hundred_bytes(const TempTree& tree, std::string_view name) {
  tree.file(std::string(name) + "/a.bin", 60);
  tree.file(std::string(name) + "/sub/b.bin", 40);
  return tree / name;
}

TEST(CleanPaths, EmptyListIsFramedOnly) {
  const Outcome out = clean({});
  EXPECT_EQ(out.events, (Strings{started(0), completed(0)}));
  EXPECT_EQ(out.result, CleanResult{});
}

TEST(CleanPaths, MissingPathsAreSkippedButUseUpTheirIndex) {
  TempTree tree;
  const fs::path b = hundred_bytes(tree, "b");
  const fs::path c = tree.dir("c");
  const Outcome out = clean({tree / "a-missing", b, c, tree.symlink("dangling", tree / "none")});

  EXPECT_EQ(out.events, (Strings{started(4), removing(b, 1), removed(b, 100), removing(c, 2),
                                 removed(c, 0), completed(100)}));
  EXPECT_EQ(out.result.removed, (std::vector<fs::path>{b, c}));
  EXPECT_TRUE(out.result.failed.empty());
  EXPECT_EQ(out.result.bytesFreed, 100u);
  EXPECT_FALSE(exists_no_follow(b));
  EXPECT_FALSE(exists_no_follow(c));
  EXPECT_TRUE(exists_no_follow(tree / "dangling"));
}

TEST(CleanPaths, DryRunDeletesNothingAndIgnoresPreservedRoots) {
  TempTree tree;
  const fs::path root = hundred_bytes(tree, "root");
  const fs::path empty = tree.dir("empty");
  const fs::path file = tree.file("plain.txt", 12);
  const Outcome out = clean({root, empty, file, root}, true, PathSet{root});

  EXPECT_EQ(out.events,
            (Strings{started(4), removing(root, 0), removed(root, 100), removing(empty, 1),
                     removed(empty, 0), removing(file, 2), removed(file, 12), removing(root, 3),
                     removed(root, 100), completed(212)}));
  EXPECT_EQ(out.result.removed, (std::vector<fs::path>{root, empty, file, root}));
  EXPECT_EQ(out.result.bytesFreed, 212u);
  EXPECT_EQ(fs::file_size(root / "sub/b.bin"), 40u);
  EXPECT_TRUE(fs::is_directory(empty));
  EXPECT_TRUE(fs::exists(file));
}

TEST(CleanPaths, SameFolderTwiceIsDeletedOnceAndThenSkipped) {
  TempTree tree;
  const fs::path folder = hundred_bytes(tree, "twice");
  const Outcome out = clean({folder, folder});
  EXPECT_EQ(out.events,
            (Strings{started(2), removing(folder, 0), removed(folder, 100), completed(100)}));
  EXPECT_EQ(out.result.removed, (std::vector<fs::path>{folder}));
}

TEST(CleanPaths, AFileIsRefusedByTheWholeTreeDeletion) {
  TempTree tree;
  const fs::path file = tree.file("plain.txt", 12);
  const Outcome out = clean({file});
  EXPECT_EQ(out.events,
            (Strings{started(1), removing(file, 0), failed(file, kNotADirectory), completed(0)}));
  EXPECT_EQ(out.result.failed, (Failures{{file, std::string(kNotADirectory)}}));
  EXPECT_TRUE(out.result.removed.empty());
  EXPECT_EQ(fs::file_size(file), 12u);
}

TEST(CleanPaths, LinksInsideAreRemovedAndTheirTargetsStay) {
  TempTree tree;
  tree.file("outside/keep.txt", 50);
  const fs::path victim = tree.dir("victim");
  tree.file("victim/own.txt", 5);
  tree.symlink("victim/to-folder", tree / "outside");
  tree.symlink("victim/to-file", tree / "outside/keep.txt");
  const Outcome out = clean({victim});

  // Links add nothing to the size, so only the folder's own file counts.
  EXPECT_EQ(out.events,
            (Strings{started(1), removing(victim, 0), removed(victim, 5), completed(5)}));
  EXPECT_FALSE(exists_no_follow(victim));
  EXPECT_EQ(fs::file_size(tree / "outside/keep.txt"), 50u);
}

TEST(CleanPaths, ALinkGivenAsThePathIsRemovedAndItsTargetStays) {
  TempTree tree;
  const fs::path target = hundred_bytes(tree, "target");
  const fs::path link = tree.symlink("link", target);
  const Outcome out = clean({link});

  // The size is measured through the link; only the link goes.
  EXPECT_EQ(out.events,
            (Strings{started(1), removing(link, 0), removed(link, 100), completed(100)}));
  EXPECT_EQ(out.result.bytesFreed, 100u);
  EXPECT_FALSE(exists_no_follow(link));
  EXPECT_EQ(fs::file_size(target / "sub/b.bin"), 40u);
}

TEST(CleanPaths, PreservedRootIsEmptiedAndStays) {
  TempTree tree;
  tree.file("outside/keep.txt", 50);
  const fs::path root = hundred_bytes(tree, "root");
  tree.symlink("root/to-outside", tree / "outside");
  const Outcome out = clean({root}, false, PathSet{root});

  EXPECT_EQ(out.events,
            (Strings{started(1), removing(root, 0), removed(root, 100), completed(100)}));
  EXPECT_EQ(out.result.removed, (std::vector<fs::path>{root}));
  EXPECT_TRUE(fs::is_directory(root));
  EXPECT_TRUE(fs::is_empty(root));
  EXPECT_EQ(fs::file_size(tree / "outside/keep.txt"), 50u);
}

// An entry of a preserved root asked for by its own path (a child that stayed when the root was
// emptied) goes as emptying the root would take it: a file too, a link as the link with no bytes
// credited; a folder as a whole tree. Outside every root a file is still refused.
TEST(CleanPaths, EntriesBelowAPreservedRootGoAsTheRootsEntriesWould) {
  for (const PreserveLookup lookup : {PreserveLookup::Canonical, PreserveLookup::AsGiven}) {
    SCOPED_TRACE(lookup == PreserveLookup::Canonical ? "canonical" : "as given");
    TempTree tree;
    tree.file("outside/keep.txt", 50);
    const fs::path root = tree.dir("root");
    const fs::path file = tree.file("root/a.deb", 30);
    const fs::path grandchild = tree.file("root/partial/c.deb", 20);
    const fs::path folder = hundred_bytes(tree, "root/folder");
    const fs::path link = tree.symlink("root/link", tree / "outside");
    const fs::path elsewhere = tree.file("elsewhere.txt", 7);

    const Outcome out =
        clean({file, grandchild, folder, link, elsewhere}, false, PathSet{root}, lookup);
    EXPECT_EQ(out.events,
              (Strings{started(5), removing(file, 0), removed(file, 30), removing(grandchild, 1),
                       removed(grandchild, 20), removing(folder, 2), removed(folder, 100),
                       removing(link, 3), removed(link, 0), removing(elsewhere, 4),
                       failed(elsewhere, kNotADirectory), completed(150)}));
    EXPECT_EQ(out.result.removed, (std::vector<fs::path>{file, grandchild, folder, link}));
    EXPECT_EQ(out.result.bytesFreed, 150u);
    EXPECT_TRUE(fs::is_directory(root / "partial"));
    EXPECT_EQ(fs::file_size(tree / "outside/keep.txt"), 50u);
    EXPECT_EQ(fs::file_size(elsewhere), 7u);

    // Only what really lies below: as given, a ".." is not taken at its word.
    const fs::path climbing = root / "../elsewhere.txt";
    EXPECT_EQ(clean({climbing}, false, PathSet{root}, lookup).result.failed,
              (Failures{{climbing, std::string(kNotADirectory)}}));
  }
}

// Emptying a root unlinks a link that leads nowhere like any other entry, so the same link asked
// for by its own path (it stayed because the root was not the user's to change) is there and
// goes. Outside every root, and in a dry run, which does not look at the roots, it is still a
// path that leads nowhere and is skipped.
TEST(CleanPaths, ALinkBelowAPreservedRootThatLeadsNowhereGoesByItsName) {
  for (const PreserveLookup lookup : {PreserveLookup::Canonical, PreserveLookup::AsGiven}) {
    SCOPED_TRACE(lookup == PreserveLookup::Canonical ? "canonical" : "as given");
    TempTree tree;
    const fs::path root = tree.dir("root");
    const fs::path inside = tree.symlink("root/dangling", tree / "none");
    const fs::path outside = tree.symlink("dangling", tree / "none");

    const Outcome dry = clean({inside}, true, PathSet{root}, lookup);
    EXPECT_EQ(dry.events, (Strings{started(1), completed(0)}));

    const Outcome out = clean({inside, outside}, false, PathSet{root}, lookup);
    EXPECT_EQ(out.events,
              (Strings{started(2), removing(inside, 0), removed(inside, 0), completed(0)}));
    EXPECT_EQ(out.result.removed, std::vector<fs::path>{inside});
    EXPECT_TRUE(out.result.failed.empty());
    EXPECT_FALSE(exists_no_follow(inside));
    EXPECT_TRUE(exists_no_follow(outside));
    EXPECT_TRUE(fs::is_directory(root));
  }
}

TEST(CleanPaths, PreservedRootThatFreesNothingSendsNoRemovedMessage) {
  TempTree tree;
  const fs::path empty = tree.dir("empty");
  const fs::path zeros = tree.dir("zeros");
  tree.file("zeros/nothing.txt", 0);
  const fs::path twice = hundred_bytes(tree, "twice");
  const Outcome out = clean({empty, zeros, twice, twice}, false, PathSet{empty, zeros, twice});

  // The second pass over "twice" finds it empty: listed again, without a message.
  EXPECT_EQ(out.events,
            (Strings{started(4), removing(empty, 0), removing(zeros, 1), removing(twice, 2),
                     removed(twice, 100), removing(twice, 3), completed(100)}));
  EXPECT_EQ(out.result.removed, (std::vector<fs::path>{empty, zeros, twice, twice}));
  EXPECT_EQ(out.result.bytesFreed, 100u);
  EXPECT_TRUE(fs::is_empty(zeros));
}

TEST(CleanPaths, PreservedRootThatIsALinkIsRefusedAndItsTargetStays) {
  TempTree tree;
  const fs::path target = hundred_bytes(tree, "target");
  const fs::path link = tree.symlink("link", target);
  // As given, the link itself is in the set: its target must not be emptied by way of it.
  const Outcome out = clean({link}, false, PathSet{link}, PreserveLookup::AsGiven);
  EXPECT_EQ(out.events,
            (Strings{started(1), removing(link, 0), failed(link, kNotADirectory), completed(0)}));
  EXPECT_EQ(out.result.failed, (Failures{{link, std::string(kNotADirectory)}}));
  EXPECT_EQ(fs::file_size(target / "sub/b.bin"), 40u);
  EXPECT_TRUE(exists_no_follow(link));
}

TEST(CleanPaths, CanonicalLookupMatchesEveryFormOfTheRoot) {
  TempTree tree;
  const fs::path real = tree.dir("real");
  tree.symlink("alias", real);
  const fs::path root = real / "cache";
  const std::vector<fs::path> forms = {root, tree / "alias/cache", real / "./cache",
                                       tree / "real/../real/cache"};
  for (const fs::path& form : forms) {
    tree.file("real/cache/x.bin", 10);
    const Outcome out = clean({form}, false, PathSet{fs::canonical(root)});
    EXPECT_EQ(out.result.removed, (std::vector<fs::path>{form})) << form;
    EXPECT_TRUE(fs::is_directory(root)) << form;
    EXPECT_FALSE(fs::exists(root / "x.bin")) << form;
  }
}

TEST(CleanPaths, AsGivenLookupPreservesOnlyTheFormInTheSet) {
  TempTree tree;
  const fs::path real = tree.dir("real");
  tree.symlink("alias", real);
  const fs::path root = real / "cache";

  // Separators and "." components compare equal; a form through a link does not.
  tree.file("real/cache/x.bin", 10);
  const fs::path dotted = real / "./cache/";
  clean({dotted}, false, PathSet{root}, PreserveLookup::AsGiven);
  EXPECT_TRUE(fs::is_directory(root));
  EXPECT_FALSE(fs::exists(root / "x.bin"));

  // A form through a link is not preserved. Nor is it deleted: the helper deletes with
  // administrator rights in folders others may write to, and a link on the way to a path it was
  // sent (canonical, so free of links) means the tree was changed since, to aim it elsewhere.
  tree.file("real/cache/x.bin", 10);
  const fs::path through_link = tree / "alias/cache";
  for (const PathSet& roots : {PathSet{root}, PathSet{through_link}}) {
    const Outcome out = clean({through_link}, false, roots, PreserveLookup::AsGiven);
    EXPECT_EQ(out.events, (Strings{started(1), removing(through_link, 0),
                                   failed(through_link, kLinkOnTheWay), completed(0)}));
    EXPECT_EQ(out.result.failed, (Failures{{through_link, std::string(kLinkOnTheWay)}}));
    EXPECT_EQ(fs::file_size(root / "x.bin"), 10u);
  }
}

TEST(CleanPaths, InvalidUnicodeIsReplacedInMessagesOnly) {
  TempTree tree;
  const fs::path odd = tree / std::string("odd-\xff-name");
  fs::create_directory(odd);
  tree.file(std::string("odd-\xff-name/a"), 3);
  const Outcome out = clean({odd});
  const std::string shown = (tree / "odd-\xEF\xBF\xBD-name").string();
  EXPECT_EQ(out.events, (Strings{started(1), removing(shown, 0), removed(shown, 3), completed(3)}));
  EXPECT_EQ(out.result.removed, (std::vector<fs::path>{odd}));
}

TEST(CleanPaths, APathWithANulByteCannotBeExaminedAndIsSkipped) {
  // To the system such a path ends at the NUL: "victim\0x" would be "victim", "/usr\0" "/usr".
  TempTree tree;
  const fs::path victim = hundred_bytes(tree, "victim");
  const fs::path cut = victim.native() + std::string(1, '\0') + "x";
  for (const PathSet& roots : {PathSet{}, PathSet{cut}}) {
    const Outcome out = clean({cut}, false, roots, PreserveLookup::AsGiven);
    EXPECT_EQ(out.events, (Strings{started(1), completed(0)}));
    EXPECT_EQ(out.result, CleanResult{});
  }
  EXPECT_EQ(fs::file_size(victim / "sub/b.bin"), 40u);
}

TEST(CleanPaths, WholeTreeFailureCreditsNothing) {
  if (!testing::runs_unprivileged()) return;
  TempTree tree;
  const fs::path victim = hundred_bytes(tree, "victim");
  fs::permissions(victim / "sub", fs::perms::owner_read | fs::perms::owner_exec);
  const Outcome out = clean({victim});

  EXPECT_EQ(out.events, (Strings{started(1), removing(victim, 0), failed(victim, kPermissionDenied),
                                 completed(0)}));
  EXPECT_EQ(out.result.failed, (Failures{{victim, std::string(kPermissionDenied)}}));
  EXPECT_EQ(out.result.bytesFreed, 0u);
  // What could go went, but a partial deletion is not credited.
  EXPECT_FALSE(fs::exists(victim / "a.bin"));
}

TEST(CleanPaths, PreservedRootWithAChildThatStaysCreditsWhatWent) {
  if (!testing::runs_unprivileged()) return;
  TempTree tree;
  const fs::path root = tree.dir("root");
  tree.file("root/free.bin", 70);
  tree.file("root/locked/held.bin", 30);
  fs::permissions(root / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  const Outcome out = clean({root}, false, PathSet{root});

  // The child's failure is in the result only; the root is credited with 100 - 30.
  EXPECT_EQ(out.events, (Strings{started(1), removing(root, 0), removed(root, 70), completed(70)}));
  EXPECT_EQ(out.result.failed, (Failures{{root / "locked", std::string(kPermissionDenied)}}));
  EXPECT_EQ(out.result.removed, (std::vector<fs::path>{root}));
  EXPECT_EQ(out.result.bytesFreed, 70u);
}

TEST(CleanPaths, PreservedRootOfWhichNothingGoesIsNotRecorded) {
  if (!testing::runs_unprivileged()) return;
  TempTree tree;
  const fs::path root = tree.dir("root");
  tree.file("root/a.bin", 10);
  tree.file("root/b.bin", 20);
  fs::permissions(root, fs::perms::owner_read | fs::perms::owner_exec);
  const Outcome out = clean({root}, false, PathSet{root});

  EXPECT_EQ(out.events, (Strings{started(1), removing(root, 0), completed(0)}));
  ASSERT_EQ(out.result.failed.size(), 2u);
  for (const auto& [path, error] : out.result.failed) {
    EXPECT_TRUE(path == root / "a.bin" || path == root / "b.bin") << path;
    EXPECT_EQ(error, kPermissionDenied);
  }
  EXPECT_TRUE(out.result.removed.empty());
}

TEST(CleanPaths, PreservedRootThatCannotBeListedFails) {
  if (!testing::runs_unprivileged()) return;
  TempTree tree;
  const fs::path root = hundred_bytes(tree, "root");
  fs::permissions(root, fs::perms::owner_write | fs::perms::owner_exec);
  const Outcome out = clean({root}, false, PathSet{root});

  EXPECT_EQ(out.events, (Strings{started(1), removing(root, 0), failed(root, kPermissionDenied),
                                 completed(0)}));
  EXPECT_EQ(out.result.failed, (Failures{{root, std::string(kPermissionDenied)}}));
  EXPECT_TRUE(out.result.removed.empty());
}

}  // namespace
}  // namespace kestrum
