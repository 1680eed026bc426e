// The filter of the retry with administrator rights over a real tree: what lies below a
// preserved root goes as the entry itself, and nothing that leaves the root gets through.
#include <gtest/gtest.h>

#include "commands/allow_list.hpp"
#include "commands/scan_command.hpp"
#include "support/scoped_mount.hpp"
#include "support/temp_tree.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;

class ElevatedFilter : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.file("x/archives/a.deb", 10);
    tree_.file("x/archives/partial/c.deb", 10);
    tree_.file("x/archives2/b.deb", 10);
    tree_.file("outside/secret", 10);
    tree_.file("found/sub/f", 10);
    tree_.symlink("x/archives/link-out", tree_ / "outside");
    tree_.symlink("x/archives/link-to-found", tree_ / "found");
    tree_.symlink("rootlink", tree_ / "x/archives");
    CacheLocation found;
    found.path = tree_ / "found";
    CacheLocation archives;
    archives.path = tree_ / "x/archives";
    archives.preserveRoot = true;
    register_found_locations(state_, {found, archives});
    archives_ = fs::canonical(tree_ / "x/archives");
    found_ = fs::canonical(tree_ / "found");
  }

  std::vector<fs::path> filter(const std::vector<std::string>& requested) {
    const PathSet preserve_roots =
        state_.preserve_root_paths.read([](const PathSet& s) { return s; });
    return state_.allowed_paths.read([&](const PathSet& allowed) {
      return filter_elevated_paths(requested, allowed, preserve_roots);
    });
  }

  std::string at(std::string_view relative) const { return (tree_ / relative).string(); }

  TempTree tree_;
  AppState state_;
  fs::path archives_;
  fs::path found_;
};

TEST_F(ElevatedFilter, KeepsWhatLiesBelowAPreservedRootAsTheEntryItself) {
  struct Case {
    std::string requested;
    std::vector<fs::path> kept;
  };
  const Case cases[] = {
      // A child and a grandchild.
      {at("x/archives/a.deb"), {archives_ / "a.deb"}},
      {at("x/archives/partial"), {archives_ / "partial"}},
      {at("x/archives/partial/c.deb"), {archives_ / "partial/c.deb"}},
      // A link inside is the link, also one that leads to a found location.
      {at("x/archives/link-out"), {archives_ / "link-out"}},
      {at("x/archives/link-out/"), {archives_ / "link-out"}},
      {at("x/archives/link-to-found"), {archives_ / "link-to-found"}},
      // Other spellings that stay inside.
      {at("rootlink/a.deb"), {archives_ / "a.deb"}},
      {at("x/archives/partial/../a.deb"), {archives_ / "a.deb"}},
      {at("x/./archives//partial/"), {archives_ / "partial"}},
      // The root itself and the other found location, by the allow-list as before.
      {at("x/archives"), {archives_}},
      {at("x/archives/partial/.."), {archives_}},
      {at("found"), {found_}},
      // Out through a link, out through "..", a sibling whose name begins like the root's.
      {at("x/archives/link-out/secret"), {}},
      {at("x/archives/link-to-found/sub"), {}},
      {at("x/archives/../archives2/b.deb"), {}},
      {at("x/archives/partial/../../../outside/secret"), {}},
      {at("x/archives2/b.deb"), {}},
      {at("x/archives2"), {}},
      // Below a found location that is not preserved, nothing there, pseudo-paths, the root of
      // all, a name the system would cut short.
      {at("found/sub"), {}},
      {at("x/archives/missing"), {}},
      {"managed://docker/build_cache", {}},
      {"/", {}},
      {at("x/archives/a.deb") + std::string("\0x", 2), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    EXPECT_EQ(filter({c.requested}), c.kept);
  }
  // In request order, twice when asked twice.
  EXPECT_EQ(filter({at("x/archives/a.deb"), at("x/archives2/b.deb"), at("found"),
                    at("x/archives/a.deb")}),
            (std::vector<fs::path>{archives_ / "a.deb", found_, archives_ / "a.deb"}));
}

TEST_F(ElevatedFilter, WithoutPreservedRootsOnlyTheAllowListCounts) {
  state_.preserve_root_paths.write([](PathSet& s) { s.clear(); });
  EXPECT_EQ(filter({at("x/archives/a.deb"), at("x/archives"), at("found")}),
            (std::vector<fs::path>{archives_, found_}));
  // And the plain filter never lets a child of a preserved root through.
  state_.allowed_paths.read([&](const PathSet& allowed) {
    EXPECT_TRUE(filter_allowed_paths({at("x/archives/a.deb")}, allowed).empty());
  });
}

// Emptying the root does not enter a file system mounted inside it, so the retry must not reach
// it either.
TEST_F(ElevatedFilter, DropsWhatLiesOnAnotherMountInsideTheRoot) {
  const fs::path mounted = tree_.dir("x/archives/mounted");
  const testing::ScopedMount tmpfs("kestrum-test", mounted, "tmpfs", 0);
  if (!tmpfs) GTEST_SKIP() << "cannot mount here: " << tmpfs.error();
  tree_.file("x/archives/mounted/inner", 10);
  EXPECT_TRUE(filter({at("x/archives/mounted"), at("x/archives/mounted/inner")}).empty());
  EXPECT_EQ(filter({at("x/archives/a.deb")}), std::vector<fs::path>{archives_ / "a.deb"});
}

}  // namespace
}  // namespace kestrum
