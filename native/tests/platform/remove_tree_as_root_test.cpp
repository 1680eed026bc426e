// The tree remover where only root may go: other file systems mounted inside a tree, and rights
// that stop nothing. Each test is skipped where root's powers are missing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/remove_tree.hpp"
#include "platform/unique_fd.hpp"
#include "support/canary.hpp"
#include "support/scoped_mount.hpp"
#include "support/temp_tree.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;
using testing::exists_no_follow;
using testing::expect_canary_intact;
using testing::make_canary;
using Mount = testing::ScopedMount;
using testing::TempTree;

// The helper's case: with root's powers, rights on folders and files stop nothing, and what
// still cannot go (an immutable file) is reported with the system's text while the rest goes.
TEST(RemoveTree, WithRootsPowers) {
  if (!testing::running_as_root()) GTEST_SKIP() << "needs root's powers";
  TempTree tree;
  tree.file("victim/sealed/inner/a.txt", 1);
  tree.file("victim/sealed/b.txt", 1);
  for (const char* sealed : {"victim/sealed/inner/a.txt", "victim/sealed/inner", "victim/sealed"}) {
    fs::permissions(tree / sealed, fs::perms::none);
  }
  EXPECT_TRUE(remove_tree(tree / "victim"));
  EXPECT_FALSE(exists_no_follow(tree / "victim"));

  const fs::path held = tree.file("victim/held/immutable.txt", 1);
  tree.file("victim/free.txt", 1);
  const UniqueFd file(::open(held.c_str(), O_RDONLY | O_CLOEXEC));
  int flags = 0;
  if (::ioctl(file.get(), FS_IOC_GETFLAGS, &flags) != 0) GTEST_SKIP() << "no file attributes here";
  const int immutable = flags | FS_IMMUTABLE_FL;
  if (::ioctl(file.get(), FS_IOC_SETFLAGS, &immutable) != 0) GTEST_SKIP() << "no immutable files";
  auto status = remove_tree(tree / "victim");
  ::ioctl(file.get(), FS_IOC_SETFLAGS, &flags);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text(), "Operation not permitted (os error 1)");
  EXPECT_TRUE(fs::exists(held));
  EXPECT_FALSE(fs::exists(tree / "victim/free.txt"));
}

constexpr std::string_view kBusy = "Device or resource busy (os error 16)";

// Another file system mounted inside the tree, and a folder from outside bound into it (same
// device, another mount), are not entered: what they hold is not part of the tree. A mount point
// cannot be removed while mounted, and that is the failure reported.
TEST(RemoveTree, NeverCrossesIntoAnotherMount) {
  TempTree tree;
  make_canary(tree);
  tree.file("victim/own.txt", 1);
  const fs::path other_fs = tree.dir("victim/a/tmpfs");
  const fs::path bound = tree.dir("victim/b/bound");
  const Mount tmpfs("kestrum-test", other_fs, "tmpfs", 0);
  if (!tmpfs) GTEST_SKIP() << "cannot mount here: " << tmpfs.error();
  const Mount bind(tree / "canary", bound, nullptr, MS_BIND);
  ASSERT_TRUE(bind) << bind.error();
  tree.file("victim/a/tmpfs/on-tmpfs.txt", 5);

  auto status = remove_tree(tree / "victim");
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text(), kBusy);
  EXPECT_TRUE(fs::exists(other_fs / "on-tmpfs.txt"));
  expect_canary_intact(tree);
  EXPECT_FALSE(fs::exists(tree / "victim/own.txt"));

  // Emptying a folder stops at the same borders, and names the entry that holds one.
  tree.file("victim/b/free.txt", 2);
  auto failures = remove_folder_contents(tree / "victim/b");
  ASSERT_TRUE(failures);
  EXPECT_EQ(*failures, (std::vector<EntryFailure>{{"bound", OsError{EBUSY}}}));
  EXPECT_FALSE(fs::exists(tree / "victim/b/free.txt"));
  expect_canary_intact(tree);
}

// An entry stays on its folder's mount, as when the folder is emptied: a mount point given as
// the entry is not entered.
TEST(RemoveEntry, NeverEntersAMountPoint) {
  TempTree tree;
  const fs::path top = tree.dir("root/mounted");
  const Mount tmpfs("kestrum-test", top, "tmpfs", 0);
  if (!tmpfs) GTEST_SKIP() << "cannot mount here: " << tmpfs.error();
  tree.file("root/mounted/a.txt", 3);
  auto status = remove_entry(top);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text(), kBusy);
  EXPECT_TRUE(fs::exists(top / "a.txt"));
}

// A mount point given as the path is where the tree begins: its content goes, and only the
// mount point itself stays.
TEST(RemoveTree, AMountPointGivenAsThePathIsEmptied) {
  TempTree tree;
  const fs::path top = tree.dir("mounted");
  const Mount tmpfs("kestrum-test", top, "tmpfs", 0);
  if (!tmpfs) GTEST_SKIP() << "cannot mount here: " << tmpfs.error();
  tree.file("mounted/sub/a.txt", 3);

  auto status = remove_tree(top);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text(), kBusy);
  EXPECT_TRUE(fs::is_empty(top));

  tree.file("mounted/sub/b.txt", 3);
  auto failures = remove_folder_contents(top);
  ASSERT_TRUE(failures);
  EXPECT_TRUE(failures->empty());
  EXPECT_TRUE(fs::is_empty(top));
}

}  // namespace
}  // namespace kestrum
