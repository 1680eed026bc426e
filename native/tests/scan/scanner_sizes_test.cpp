// The size phase, the tree size it shares with the deletion engine, and the parent relations.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <sstream>

#include "platform/process.hpp"
#include "platform/tree_size.hpp"
#include "scan/parent_relations.hpp"
#include "scan/size_phase.hpp"
#include "scan_fixtures.hpp"
#include "support/temp_tree.hpp"
#include "support/unprivileged.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;
using testing::CollectingSink;
using testing::global_rule;
using testing::kCompletedText;
using testing::scan;
using testing::scan_input;
using testing::TempTree;

// The sum of the lengths of the regular files below `dir` as find(1) counts them, links not
// followed: an independent count to check ours against.
std::uint64_t find_total(const fs::path& dir) {
  // -P keeps links unfollowed and -type f keeps regular files only; each length is printed on its
  // own line.
  auto run = run_process("find", {"-P", dir.native(), "-type", "f", "-printf", "%s\\n"});
  // A failed run is recorded as a test failure and counts as 0, so the comparison that follows
  // fails too instead of the test stopping here.
  EXPECT_TRUE(run && run->status.success());
  if (!run) return 0;
  std::istringstream lines(run->standard_output);
  std::uint64_t total = 0;
  // Reading stops at the end of the output, where extraction first fails.
  for (std::uint64_t size; lines >> size;)
    total += size;
  return total;
}

// Files of many sizes in nested folders, hard links, and links to files and folders inside and
// outside the tree.
void build_sized_tree(const TempTree& tree) {
  // 1 MiB reachable from t only through links, so it must stay out of every total.
  tree.file("outside/huge", 1 << 20);
  for (int a = 0; a < 6; ++a) {
    for (int b = 0; b < 5; ++b) {
      const std::string folder = "t/d" + std::to_string(a) + "/e" + std::to_string(b);
      // Sizes 97a + 13b + f run from 0 to 540; the 120 files sum to 29,100 + 3,120 + 180 = 32,400
      // bytes.
      for (int f = 0; f < 4; ++f)
        tree.file(folder + "/f" + std::to_string(f), 97 * a + 13 * b + f);
    }
  }
  tree.file("t/top", 5000);
  // find lists each name of a hard-linked file, so top's three names add 15,000; the sizes
  // measured here must count each name as well to agree.
  fs::create_hard_link(tree / "t/top", tree / "t/d0/top-again");
  fs::create_hard_link(tree / "t/top", tree / "t/d3/e1/top-third");
  tree.symlink("t/to-huge", tree / "outside/huge");
  tree.symlink("t/to-outside", tree / "outside");
  // A link to a folder inside the tree; not followed, so d1 is not counted a second time.
  tree.symlink("t/d2/to-d1", tree / "t/d1");
  tree.symlink("t/dangling", tree / "nowhere");
  tree.dir("t/empty/deeper/still");
}

TEST(TreeSize, AgreesWithFindOnATreeWithHardLinksAndLinks) {
  TempTree tree;
  build_sized_tree(tree);
  const std::uint64_t expected = find_total(tree / "t");
  // The total exceeds 15,000 only if every hard-linked name of top is counted.
  EXPECT_GT(expected, 3 * 5000u);
  EXPECT_EQ(tree_size(tree / "t"), expected);
  EXPECT_EQ(parallel_tree_size(tree / "t"), expected);
}

TEST(TreeSize, StartIsFollowedWhenItIsALinkToAFolderOnly) {
  TempTree tree;
  build_sized_tree(tree);
  const std::uint64_t expected = find_total(tree / "t");
  // The same checks run on both functions through their addresses.
  for (const auto& measure : {&tree_size, &parallel_tree_size}) {
    // link-to-t is created only further down, so here it is missing.
    EXPECT_EQ(measure(tree / "link-to-t"), 0u);  // missing
    EXPECT_EQ(measure(tree / "t/top"), 5000u);   // a file has its own length
    EXPECT_EQ(measure(tree / "t/to-huge"), 0u);  // a link to a file is a link
    EXPECT_EQ(measure(tree / "t/dangling"), 0u);
  }
  // Once created, the link given as the start leads to t and measures all of it.
  tree.symlink("link-to-t", tree / "t");
  EXPECT_EQ(tree_size(tree / "link-to-t"), expected);
  EXPECT_EQ(parallel_tree_size(tree / "link-to-t"), expected);
}

TEST(TreeSize, FolderHoldingOnlyLinksToLargeFoldersMeasuresZero) {
  TempTree tree;
  tree.file("big/a", 100000);
  tree.symlink("links/one", tree / "big");
  tree.symlink("links/two", tree / "big/a");
  // Neither link is followed, so the 100,000 bytes of big/a count for nothing.
  EXPECT_EQ(tree_size(tree / "links"), 0u);
  EXPECT_EQ(parallel_tree_size(tree / "links"), 0u);
}

TEST(TreeSize, ManyFoldersMeasuredInParallelGiveTheSequentialSum) {
  TempTree tree;
  // One wide and deep location, so that its folders spread over the pool.
  for (int a = 0; a < 40; ++a) {
    std::string folder = "w/" + std::to_string(a);
    // The 240 files f of a*10 + depth bytes give 46,800 + 600 = 47,400, and the 240 files g of 3
    // bytes add 720, for 48,120 in all.
    for (int depth = 0; depth < 6; ++depth) {
      folder += "/n";
      tree.file(folder + "/f", a * 10 + depth);
      tree.file(folder + "/side/g", 3);
    }
  }
  EXPECT_EQ(parallel_tree_size(tree / "w"), tree_size(tree / "w"));
  EXPECT_EQ(parallel_tree_size(tree / "w"), find_total(tree / "w"));
}

TEST(TreeSize, UnreadableFoldersOnlyMakeTheSizeSmaller) {
  if (!testing::runs_unprivileged()) return;
  TempTree tree;
  tree.file("t/open/a", 10);
  tree.file("t/locked/b", 1000);
  ASSERT_EQ(::chmod((tree / "t/locked").c_str(), 0), 0);
  // The locked folder's 1,000 bytes are left out without failing the measurement.
  EXPECT_EQ(tree_size(tree / "t"), 10u);
  EXPECT_EQ(parallel_tree_size(tree / "t"), 10u);
}

TEST(SizePhase, EveryLocationIsMeasuredAndReportedOnce) {
  TempTree tree;
  build_sized_tree(tree);
  std::vector<CacheLocation> locations(3);
  locations[0].path = tree / "t/d1";
  locations[1].path = tree / "vanished";
  // A managed location is not a folder to walk; its size of 77, set beforehand, is what is
  // returned and reported.
  locations[2].path = "managed://docker/build_cache";
  locations[2].managedStrategy = "docker";
  locations[2].size = 77;
  CollectingSink<ScanEvent> sink;
  // Sizes come back in the order of the locations; a vanished path measures 0.
  const auto sizes = measure_locations(locations, sink);
  EXPECT_EQ(sizes, (std::vector<std::uint64_t>{find_total(tree / "t/d1"), 0, 77}));
  auto texts = testing::event_texts(sink.events());
  // Sorted, so only which events were sent is checked, not their order.
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(
      texts,
      (std::vector<std::string>{
          R"({"type":"sizeCalculated","path":")" + (tree / "t/d1").native() + R"(","size":)" +
              std::to_string(sizes[0]) + "}",
          R"({"type":"sizeCalculated","path":")" + (tree / "vanished").native() + R"(","size":0})",
          R"({"type":"sizeCalculated","path":"managed://docker/build_cache","size":77})"}));
}

TEST(SizePhase, PathsThatAreNotUtf8AreReportedWithReplacementCharacters) {
  TempTree tree;
  tree.file("bad\xff/f", 12);
  std::vector<CacheLocation> locations(1);
  locations[0].path = tree / "bad\xff";
  CollectingSink<ScanEvent> sink;
  EXPECT_EQ(measure_locations(locations, sink), std::vector<std::uint64_t>{12});
  EXPECT_EQ(testing::event_texts(sink.events()),
            std::vector<std::string>{R"({"type":"sizeCalculated","path":")" + tree.root().native() +
                                     "/bad\xEF\xBF\xBD" + R"(","size":12})"});
}

CacheLocation sized(const std::string& path, std::uint64_t size) {
  CacheLocation location;
  location.path = path;
  location.size = size;
  return location;
}

// Copies into std::map keyed by the spelled paths, so results compare in a fixed order.
std::map<std::string, std::string> sorted(const PathMap<fs::path>& map) {
  std::map<std::string, std::string> out;
  for (const auto& [child, parent] : map)
    out[child.native()] = parent.native();
  return out;
}

std::map<std::string, std::uint64_t> sorted(const PathMap<std::uint64_t>& map) {
  std::map<std::string, std::uint64_t> out;
  for (const auto& [root, bytes] : map)
    out[root.native()] = bytes;
  return out;
}

TEST(ParentRelations, ChildrenMapToTheirRootAndTheRestIsUncovered) {
  const std::vector<CacheLocation> locations{sized("/r", 100), sized("/r/a", 30), sized("/r/b", 50),
                                             sized("/elsewhere", 5)};
  const std::vector<fs::path> roots{"/r"};
  const auto parents = build_parent_map(locations, roots);
  // /elsewhere lies below no root and gets no parent entry.
  EXPECT_EQ(sorted(parents), (std::map<std::string, std::string>{{"/r/a", "/r"}, {"/r/b", "/r"}}));
  // 30 + 50 = 80 bytes of children.
  EXPECT_EQ(sum_child_sizes(parents, "/r", locations), 80u);
  // The root keeps 100 − 80 = 20 bytes not covered by its children.
  EXPECT_EQ(sorted(compute_other_sizes(parents, roots, locations)),
            (std::map<std::string, std::uint64_t>{{"/r", 20}}));
}

TEST(ParentRelations, CoveredRootsAndEmptyRootsGetNoEntry) {
  const std::vector<fs::path> roots{"/r", "/s", "/empty"};
  const std::vector<CacheLocation> locations{sized("/r", 100), sized("/r/a", 60),
                                             sized("/r/a/b", 40),  // overlaps a
                                             sized("/s", 7), sized("/empty", 0)};
  const auto parents = build_parent_map(locations, roots);
  // /r's children both map to /r and sum 60 + 40 = 100, leaving 0, and /empty leaves 0; only /s
  // keeps its 7 bytes, so a remainder of 0 gives no entry.
  EXPECT_EQ(sorted(compute_other_sizes(parents, roots, locations)),
            (std::map<std::string, std::uint64_t>{{"/s", 7}}));
}

TEST(ParentRelations, TheFirstRootWinsAndRootsNeverHaveParents) {
  const std::vector<fs::path> roots{"/r1", "/r1/r2"};
  const std::vector<CacheLocation> locations{sized("/r1", 100), sized("/r1/r2", 60),
                                             sized("/r1/r2/x", 10), sized("/r1/r2/", 1)};
  const auto parents = build_parent_map(locations, roots);
  // R2 and its spelling with a trailing separator are roots; x goes to R1, added first.
  EXPECT_EQ(sorted(parents), (std::map<std::string, std::string>{{"/r1/r2/x", "/r1"}}));
  // /r1 keeps 100 − 10 = 90, and /r1/r2, with no child mapped to it, keeps all 60.
  EXPECT_EQ(sorted(compute_other_sizes(parents, roots, locations)),
            (std::map<std::string, std::uint64_t>{{"/r1", 90}, {"/r1/r2", 60}}));
}

TEST(ParentRelations, PathsCompareByComponentsAndTheFirstLocationGivesTheSize) {
  const std::vector<fs::path> roots{"/r/", "/r"};
  const std::vector<CacheLocation> locations{sized("/r", 100), sized("/r//a/.", 30),
                                             sized("/r/a", 99), sized("managed://docker/x", 5)};
  const auto parents = build_parent_map(locations, roots);
  ASSERT_EQ(parents.size(), 1u);  // two spellings of one path give one entry
  // The parent is the first root given, kept as spelled: "/r/".
  EXPECT_EQ(parents.at("/r/a"), "/r/");
  // 100 − 30 = 70: "/r//a/." comes before "/r/a" and gives the child's size, so the 99 is unused;
  // the managed path lies under no root.
  EXPECT_EQ(sorted(compute_other_sizes(parents, roots, locations)).begin()->second, 70u);
}

TEST(ScanSizes, RecursiveRootsGetTheirChildrenAndCompletedComesLast) {
  TempTree tree;
  tree.file("cache/pkg-a/f", 30);
  tree.file("cache/pkg-b/f", 50);
  tree.file("cache/loose", 20);
  auto root = global_rule((tree / "cache").native(), "Cache");
  root.recursive_scan = true;
  auto children = global_rule((tree / "cache/pkg-*").native(), "Package");
  // The root and its children come from two separate category sections.
  const auto run = scan(scan_input({{"a-root", {root}}, {"b-children", {children}}}));

  ASSERT_EQ(run.result.locations.size(), 3u);
  // The recursive root measures every file below it: 30 + 50 + 20 = 100.
  EXPECT_EQ(run.result.locations[0].size, 100u);
  EXPECT_EQ(run.result.parentMap.size(), 2u);
  // loose is the only part outside a pkg-* child: 100 − 80 = 20.
  EXPECT_EQ(sorted(run.result.otherSizes),
            (std::map<std::string, std::uint64_t>{{(tree / "cache").native(), 20}}));
  EXPECT_EQ(run.size_texts().size(), 3u);
  // completed is sent after every sizeCalculated event.
  EXPECT_EQ(run.texts().back(), kCompletedText);
}

}  // namespace
}  // namespace kestrum
