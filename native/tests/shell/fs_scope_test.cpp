/*
 * Checks FsScope's two kinds of permission. Folders given at construction allow whatever lies
 * inside them once links and ".." are resolved, including paths that do not exist yet. A picked
 * path allows only that exact path. Relative paths are refused in both cases.
 */
#include "shell/plugins/fs_scope.hpp"

#include <gtest/gtest.h>

#include "support/temp_tree.hpp"

namespace kestrum::shell {
namespace {

TEST(FsScope, OwnFoldersAreJudgedByWhatAPathReallyIs) {
  kestrum::testing::TempTree tree;
  const auto data = tree.dir("data");
  tree.text_file("data/settings.json", "{}");
  tree.text_file("outside/secret", "x");
  // "data/leak" points outside, so a path through it is refused even though it is spelled under
  // data.
  tree.symlink("data/leak", tree / "outside");
  tree.symlink("inward", data);
  const FsScope scope({data});

  EXPECT_TRUE(scope.allows(data));
  EXPECT_TRUE(scope.allows(data / "settings.json"));
  EXPECT_TRUE(scope.allows(data / "not-yet-there.json"));
  EXPECT_TRUE(scope.allows(tree / "inward/settings.json"));  // a link into the folder
  EXPECT_FALSE(scope.allows(data / "leak/secret"));          // a link out of it
  EXPECT_FALSE(scope.allows(data / "../outside/secret"));
  EXPECT_FALSE(scope.allows(tree / "outside/secret"));
  EXPECT_FALSE(scope.allows(tree.root()));
  EXPECT_FALSE(scope.allows("data/settings.json"));
  // The 7-byte path holds a NUL, and it is expected to be refused.
  EXPECT_FALSE(scope.allows(std::filesystem::path(std::string("/tmp\0/x", 7))));
}

TEST(FsScope, PickedPathsAreAllowedExactly) {
  kestrum::testing::TempTree tree;
  const auto picked = tree.dir("projects/app");
  FsScope scope({tree / "data"});
  scope.allow_picked(picked);
  scope.allow_picked("relative/ignored");
  EXPECT_TRUE(scope.allows(picked));
  // A trailing slash still names the picked path, but nothing beneath or above it is allowed.
  EXPECT_TRUE(scope.allows(picked.string() + "/"));
  EXPECT_FALSE(scope.allows(picked / "src"));
  EXPECT_FALSE(scope.allows(picked.parent_path()));
  EXPECT_FALSE(scope.allows(picked / ".." / "other"));
  EXPECT_FALSE(scope.allows("relative/ignored"));
}

}  // namespace
}  // namespace kestrum::shell
