#include "platform/mounts.hpp"

#include <gtest/gtest.h>

#include "support/scoped_mount.hpp"
#include "support/temp_tree.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;
using testing::ScopedMount;
using testing::TempTree;

TEST(OnSameMount, EntriesOfOneFileSystemAndLinksWhereTheirNamesAre) {
  const TempTree tree;
  tree.file("folder/file");
  tree.symlink("folder/link-to-root", "/");
  EXPECT_TRUE(on_same_mount(tree / "folder", tree / "folder/file"));
  // A link lies in its folder, wherever it leads.
  EXPECT_TRUE(on_same_mount(tree / "folder", tree / "folder/link-to-root"));
  EXPECT_FALSE(on_same_mount(tree / "folder", tree / "folder/missing"));
  EXPECT_FALSE(on_same_mount(tree / "missing", tree / "missing"));
}

// A file system mounted inside a folder, and a folder bound in from the same one, are mounts of
// their own: their mount points and what lies below them are not on the folder's mount.
TEST(OnSameMount, AMountPointLiesOnWhatIsMountedThere) {
  const TempTree tree;
  tree.file("outside/file");
  const fs::path mounted = tree.dir("root/mounted");
  const fs::path bound = tree.dir("root/bound");
  const ScopedMount tmpfs("kestrum-test", mounted, "tmpfs", 0);
  if (!tmpfs) GTEST_SKIP() << "cannot mount here: " << tmpfs.error();
  const ScopedMount bind(tree / "outside", bound, nullptr, MS_BIND);
  ASSERT_TRUE(bind) << bind.error();
  tree.file("root/mounted/inner");

  EXPECT_FALSE(on_same_mount(tree / "root", mounted));
  EXPECT_FALSE(on_same_mount(tree / "root", mounted / "inner"));
  EXPECT_TRUE(on_same_mount(mounted, mounted / "inner"));
  EXPECT_FALSE(on_same_mount(tree / "root", bound));
  EXPECT_FALSE(on_same_mount(tree / "root", bound / "file"));
}

}  // namespace
}  // namespace kestrum
