/*
 * Tests remove_tree, remove_entry and remove_folder_contents on trees built in TempTree. The cases
 * cover odd names and file types, links inside and at the top, refused paths, entries changed
 * during the walk, great depth and missing rights. detail::remove_tree takes a callback that
 * receives an entry's name after the entry is listed and before it is handled, and the tests use
 * it to delete, swap or move entries mid-deletion. make_canary builds a folder outside the tree
 * that links point at, and expect_canary_intact proves it untouched. Failures carry an errno code
 * and text() ending in "(os error N)". remove_folder_contents returns an EntryFailure for each
 * entry that stays. With LinksAbove::Refuse, a link in a component before the last fails with
 * ELOOP.
 */
#include "platform/remove_tree.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/canary.hpp"
#include "support/temp_tree.hpp"
#include "support/unprivileged.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;
using testing::exists_no_follow;
using testing::expect_canary_intact;
using testing::make_canary;
using testing::TempTree;

TEST(RemoveTree, DeletesEverythingBelowAndTheFolder) {
  TempTree tree;
  tree.file("victim/a.txt", 10);
  tree.file("victim/.hidden", 1);
  tree.file("victim/sub/b.bin", 100);
  tree.file("victim/sub/deeper/c", 5);
  tree.dir("victim/empty");
  tree.dir("victim/sub/empty2");
  tree.file("sibling.txt", 4);
  ASSERT_EQ(::mkfifo((tree / "victim/sub/fifo").c_str(), 0600), 0);
  // Names are bytes: a line break, bytes that are not UTF-8, an option's look, the longest name.
  for (const std::string& name :
       std::vector<std::string>{"line\nbreak", "\xFF\xFE", "-rf", std::string(255, 'n')}) {
    // The four odd names are a line break, two bytes that are not UTF-8, a name that looks like an
    // option, and a name of 255 bytes.
    tree.file("victim/odd/" + name, 1);
  }
  // What is not a folder is never opened, only unlinked: the device node goes, not the device;
  // the hard link goes, not the file outside.
  const fs::path outside = tree.file("outside.txt", 6);
  // The hard link shares the file with outside.txt, so removing it only drops one name;
  // outside.txt must still hold its 6 bytes afterwards.
  fs::create_hard_link(outside, tree / "victim/sub/hard-link");
  const fs::path socket_path = tree / "victim/sub/socket";
  const int socket_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // strncpy copies at most one byte less than sun_path holds, and the zeroed address supplies the
  // terminating NUL.
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  // bind creates the socket file at socket_path, and closing the descriptor leaves that file in
  // the tree for removal.
  ASSERT_EQ(::bind(socket_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(socket_fd);
  // Making a device node needs root's powers, so that entry is added only when running as root.
  if (testing::running_as_root()) {
    ASSERT_EQ(::mknod((tree / "victim/sub/null").c_str(), S_IFCHR | 0600, ::makedev(1, 3)), 0);
  }

  EXPECT_TRUE(remove_tree(tree / "victim"));
  EXPECT_FALSE(exists_no_follow(tree / "victim"));
  EXPECT_TRUE(fs::exists(tree / "sibling.txt"));
  EXPECT_EQ(fs::file_size(outside), 6u);
}

TEST(RemoveTree, EntriesThatVanishOrAppearMeanwhile) {
  TempTree tree;
  // A folder someone else deletes first counts as deleted.
  tree.file("victim/a/x", 1);
  tree.file("victim/b/y", 1);
  // When the callback sees "a" it deletes b entirely, before the walk reaches it. The call still
  // succeeds, so an entry that vanished counts as removed.
  auto status = detail::remove_tree(tree / "victim", [&](std::string_view name) {
    if (name == "a") fs::remove_all(tree / "victim/b");
  });
  EXPECT_TRUE(status);
  EXPECT_FALSE(exists_no_follow(tree / "victim"));

  // A folder that became a FIFO is not opened (which would wait for a writer), only unlinked.
  tree.file("victim/a/x", 1);
  // Each name seen is moved away and replaced by a FIFO. Since "a" then becomes a FIFO and is only
  // unlinked, the walk never enters it and the callback never sees "x".
  status = detail::remove_tree(tree / "victim", [&](std::string_view name) {
    fs::rename(tree / "victim" / name, tree / "moved-away");
    ASSERT_EQ(::mkfifo((tree / "victim" / name).c_str(), 0600), 0);
  });
  EXPECT_TRUE(status);
  EXPECT_FALSE(exists_no_follow(tree / "victim"));
  EXPECT_TRUE(fs::exists(tree / "moved-away/x"));

  // An entry that appears in a folder already emptied keeps that folder, and says so.
  tree.file("victim/a/x", 1);
  tree.file("victim/b/y", 1);
  status = detail::remove_tree(tree / "victim", [&](std::string_view name) {
    // "late" is created in victim after its listing was read, so victim's final removal fails with
    // ENOTEMPTY and victim stays.
    if (name == "b") tree.file("victim/late", 1);
  });
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text(), "Directory not empty (os error 39)");
  EXPECT_TRUE(fs::exists(tree / "victim/late"));
}

TEST(RemoveTree, LinksInsideAreRemovedAndTheirTargetsStay) {
  TempTree tree;
  const fs::path canary = make_canary(tree);
  tree.file("victim/own.txt", 1);
  tree.symlink("victim/to-folder", canary);
  tree.symlink("victim/to-file", canary / "precious.txt");
  // From victim/sub, "../../canary" resolves to the canary, and "loop" points at itself; all of
  // these are removed as links.
  tree.symlink("victim/sub/relative", "../../canary");
  tree.symlink("victim/dangling", tree / "nowhere");
  tree.symlink("victim/loop", "loop");

  EXPECT_TRUE(remove_tree(tree / "victim"));
  EXPECT_FALSE(exists_no_follow(tree / "victim"));
  expect_canary_intact(tree);
}

TEST(RemoveTree, LinkAtTheTopIsRemovedAsALink) {
  TempTree tree;
  const fs::path canary = make_canary(tree);
  // With the trailing slash, resolving the path would follow the link into the canary, yet only
  // the link is removed; each pass creates the link again.
  for (const std::string name : {"to-folder", "to-folder/"}) {
    const fs::path link = tree.symlink("to-folder", canary);
    EXPECT_TRUE(remove_tree(tree / name)) << name;
    EXPECT_FALSE(exists_no_follow(link)) << name;
    expect_canary_intact(tree);
  }
  const fs::path file_link = tree.symlink("to-file", canary / "precious.txt");
  EXPECT_TRUE(remove_tree(file_link));
  EXPECT_FALSE(exists_no_follow(file_link));
  expect_canary_intact(tree);
}

TEST(RemoveTree, RefusesWhatIsNoFolderTree) {
  TempTree tree;
  const fs::path file = tree.file("plain.txt", 12);
  tree.dir("folder");
  struct Case {
    fs::path path;
    int code;
  };
  // The cases are a file, a missing path, a missing parent, a file used as a parent, and paths
  // ending in "." or "..". The last two are refused with EINVAL, and the folder they name stays.
  const std::vector<Case> cases = {
      {file, ENOTDIR},
      {tree / "missing", ENOENT},
      {tree / "missing/below", ENOENT},
      {tree / "plain.txt/below", ENOTDIR},
      {tree / "folder/.", EINVAL},
      {tree / "folder/..", EINVAL},
  };
  for (const Case& c : cases) {
    auto status = remove_tree(c.path);
    ASSERT_FALSE(status) << c.path;
    EXPECT_EQ(status.error().code, c.code) << c.path;
  }
  EXPECT_EQ(remove_tree(file).error().text(), "Not a directory (os error 20)");
  EXPECT_EQ(fs::file_size(file), 12u);
  EXPECT_TRUE(fs::is_directory(tree / "folder"));
}

TEST(RemoveTree, APathWithANulByteIsRefusedNotCutShort) {
  // Every system call would read such a path only up to the NUL, so "victim\0x" would name
  // "victim", and "/usr\0" would name "/usr".
  TempTree tree;
  const fs::path victim = tree.dir("victim");
  tree.file("victim/keep.txt", 4);
  using namespace std::string_literals;
  // Each path has a NUL after the victim's path. Both functions must refuse every one with EINVAL,
  // and keep.txt stays.
  for (const fs::path path : {victim.native() + "\0x"s, victim.native() + "\0"s,
                              victim.native() + "\0/"s, victim.native() + "\0/inner"s}) {
    auto tree_status = remove_tree(path);
    ASSERT_FALSE(tree_status);
    EXPECT_EQ(tree_status.error().code, EINVAL);
    auto contents_status = remove_folder_contents(path);
    ASSERT_FALSE(contents_status);
    EXPECT_EQ(contents_status.error().code, EINVAL);
  }
  EXPECT_EQ(fs::file_size(victim / "keep.txt"), 4u);
}

TEST(RemoveTree, RefusesALinkAboveTheStartWhenAskedTo) {
  TempTree tree;
  const fs::path canary = make_canary(tree);
  tree.symlink("alias", canary);
  tree.symlink("real/alias", canary);
  tree.file("real/inner/x.txt", 1);
  const std::string loop = "Too many levels of symbolic links (os error 40)";
  // The link is at the top in "alias/inner" and in the middle in "real/alias/inner"; the third
  // spelling adds "." and a trailing slash. Each one fails with ELOOP.
  for (const char* through_link : {"alias/inner", "real/alias/inner", "real/alias/./inner/"}) {
    auto status = remove_tree(tree / through_link, LinksAbove::Refuse);
    ASSERT_FALSE(status) << through_link;
    EXPECT_EQ(status.error().text(), loop) << through_link;
    auto contents = remove_folder_contents(tree / through_link, LinksAbove::Refuse);
    ASSERT_FALSE(contents) << through_link;
    EXPECT_EQ(contents.error().text(), loop) << through_link;
    expect_canary_intact(tree);
  }

  // Without links on the way, every spelling of the path still works; a link as the last
  // component is still removed as a link.
  EXPECT_TRUE(remove_folder_contents(tree / "real//./inner/", LinksAbove::Refuse));
  EXPECT_TRUE(fs::is_empty(tree / "real/inner"));
  // ".." inside the path is accepted, although a path ending in ".." is refused above.
  EXPECT_TRUE(remove_tree(tree / "real/inner/../inner", LinksAbove::Refuse));
  EXPECT_FALSE(exists_no_follow(tree / "real/inner"));
  // Here the link is the last component, so Refuse does not apply and it is removed as a link.
  EXPECT_TRUE(remove_tree(tree / "real/alias", LinksAbove::Refuse));
  EXPECT_FALSE(exists_no_follow(tree / "real/alias"));
  expect_canary_intact(tree);
  // Refuse still reports a missing parent as ENOENT and a file used as a parent as ENOTDIR.
  EXPECT_EQ(remove_tree(tree / "real/missing/x", LinksAbove::Refuse).error().code, ENOENT);
  tree.file("real/file", 1);
  EXPECT_EQ(remove_tree(tree / "real/file/x", LinksAbove::Refuse).error().code, ENOTDIR);
}

TEST(RemoveTree, AFolderSwappedForALinkIsNeverEntered) {
  TempTree tree;
  const fs::path canary = make_canary(tree);
  tree.file("victim/a/target/x.txt", 10);
  tree.file("victim/a/other.txt", 10);
  tree.file("victim/b/y.txt", 10);

  bool swapped = false;
  auto status = detail::remove_tree(tree / "victim", [&](std::string_view name) {
    // The swap happens only for "target": the listing saw a folder, and the callback moves it away
    // and puts a folder link to the canary in its place. The link must be removed without being
    // entered, and x.txt survives under moved-away.
    if (name != "target") return;
    // Listed as a folder; by the time it is opened it is a link to the canary.
    fs::rename(tree / "victim/a/target", tree / "moved-away");
    fs::create_directory_symlink(canary, tree / "victim/a/target");
    swapped = true;
  });
  ASSERT_TRUE(swapped);
  EXPECT_TRUE(status);
  EXPECT_FALSE(exists_no_follow(tree / "victim"));
  expect_canary_intact(tree);
  EXPECT_TRUE(fs::exists(tree / "moved-away/x.txt"));
}

TEST(RemoveTree, AnotherFolderPutInPlaceIsLeftAlone) {
  TempTree tree;
  tree.file("victim/target/x.txt", 10);
  tree.file("victim/z.txt", 1);
  tree.file("stranger/keep.txt", 5);

  auto status = detail::remove_tree(tree / "victim", [&](std::string_view name) {
    if (name != "target") return;
    // A real folder, stranger, takes target's place. It is not the one listed, so the call fails
    // with ENOENT and leaves keep.txt untouched, while z.txt is still removed.
    fs::rename(tree / "victim/target", tree / "moved-away");
    fs::rename(tree / "stranger", tree / "victim/target");
  });
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().code, ENOENT);
  EXPECT_EQ(fs::file_size(tree / "victim/target/keep.txt"), 5u);
  EXPECT_FALSE(fs::exists(tree / "victim/z.txt"));
}

// Creates `depth` nested folders named "d" below `root`, working relative to descriptors because
// the whole path is far beyond PATH_MAX. Every hundredth level holds a file, the deepest
// `last_file`.
void make_chain(const fs::path& root, int depth, const char* last_file) {
  // Works from descriptors with mkdirat and openat, so no call ever needs the full path.
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < depth; ++i) {
    ASSERT_EQ(::mkdirat(fd, "d", 0700), 0) << i;
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(next, 0) << i;
    // With depth 10000 this writes "f" into 100 folders, the first in root itself and then one
    // every hundred levels.
    if (i % 100 == 0) {
      const int file = ::openat(fd, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      ASSERT_GE(file, 0);
      ::close(file);
    }
    ::close(fd);
    // The parent's descriptor is closed before moving down, so at most two folder descriptors are
    // open at any time.
    fd = next;
  }
  const int file = ::openat(fd, last_file, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  ::close(file);
  ::close(fd);
}

// Lowers the limit of open descriptors for one test and restores it after.
class DescriptorLimit {
 public:
  // Saves both limits and lowers only the soft limit rlim_cur. The hard limit stays as it was,
  // which lets the destructor raise the soft limit back to its saved value.
  explicit DescriptorLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = limit;
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  // Copying is deleted so the saved limit is restored exactly once.
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;

 private:
  rlimit saved_{};
};

TEST(RemoveTree, TenThousandFoldersDeepWithFewDescriptors) {
  TempTree tree;
  const fs::path top = tree.dir("deep");
  make_chain(top, 10000, "bottom.txt");
  {
    // Far fewer descriptors than levels: the deletion must not hold one per level.
    DescriptorLimit limit(64);
    EXPECT_TRUE(remove_tree(top));
  }
  EXPECT_FALSE(exists_no_follow(top));
}

TEST(RemoveTree, StopsWhenAFolderIsMovedAwayWhileItWorksInside) {
  TempTree tree;
  tree.file("outside/keep.txt", 9);
  const fs::path top = tree.dir("victim");
  make_chain(top, 100, "bottom.txt");
  fs::path tenth = top;
  // tenth ends as top/d/d/d/d/d/d/d/d/d/d, the folder ten levels down.
  for (int i = 0; i < 10; ++i)
    tenth /= "d";

  int seen = 0;
  auto status = detail::remove_tree(top, [&](std::string_view name) {
    // Deep below, with the upper folders' descriptors long closed, the tenth level moves away.
    if (name == "d" && ++seen == 90) fs::rename(tenth, tree / "outside/d");
  });
  // seen reaching 90 proves the move really happened during the walk.
  ASSERT_GE(seen, 90);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().code, ENOENT);
  EXPECT_EQ(fs::file_size(tree / "outside/keep.txt"), 9u);
  EXPECT_TRUE(fs::is_directory(tree / "outside"));
}

TEST(RemoveTree, RealPermissionFailureDeletesWhatItCanAndReportsTheCause) {
  // Root is not stopped by these modes, so the test returns early unless unprivileged.
  if (!testing::runs_unprivileged()) return;
  TempTree tree;
  tree.file("victim/aaa.txt", 1);
  tree.file("victim/locked/inside.txt", 3);
  tree.file("victim/zzz/free.txt", 1);
  // locked is r-x, so it can be listed and entered but inside.txt cannot be unlinked. aaa.txt
  // before it and zzz after it must both go, showing the walk continues past the failure.
  fs::permissions(tree / "victim/locked", fs::perms::owner_read | fs::perms::owner_exec);

  auto status = remove_tree(tree / "victim");
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text(), "Permission denied (os error 13)");
  EXPECT_TRUE(fs::exists(tree / "victim/locked/inside.txt"));
  EXPECT_FALSE(fs::exists(tree / "victim/aaa.txt"));
  EXPECT_FALSE(fs::exists(tree / "victim/zzz"));
}

TEST(RemoveTree, AnEmptyFolderThatMayNotBeListedStillGoes) {
  if (!testing::runs_unprivileged()) return;
  // Removing an empty folder takes rights on its parent only, as rm -r knows.
  TempTree tree;
  tree.file("victim/a.txt", 1);
  tree.dir("victim/sealed");
  tree.dir("victim/write-only");
  const fs::path top = tree.dir("sealed-top");
  // sealed has no rights and write-only has -wx, so neither can be listed. Both are empty, so each
  // goes using only victim's rights; sealed-top is the same case given as the top path.
  fs::permissions(tree / "victim/sealed", fs::perms::none);
  fs::permissions(tree / "victim/write-only", fs::perms::owner_write | fs::perms::owner_exec);
  fs::permissions(top, fs::perms::none);

  EXPECT_TRUE(remove_tree(tree / "victim"));
  EXPECT_FALSE(exists_no_follow(tree / "victim"));
  EXPECT_TRUE(remove_tree(top));
  EXPECT_FALSE(exists_no_follow(top));

  // One that is not empty stays, and the reason is that it may not be listed.
  tree.file("victim/sealed/held.txt", 1);
  fs::permissions(tree / "victim/sealed", fs::perms::none);
  auto status = remove_tree(tree / "victim");
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text(), "Permission denied (os error 13)");
}

TEST(RemoveTree, NeedsNoRightToListTheParent) {
  if (!testing::runs_unprivileged()) return;
  TempTree tree;
  tree.file("hidden-parent/victim/a.txt", 1);
  // The parent gets -wx: it cannot be listed, but it can be entered and entries removed from it.
  fs::permissions(tree / "hidden-parent", fs::perms::owner_write | fs::perms::owner_exec);

  EXPECT_TRUE(remove_tree(tree / "hidden-parent/victim"));
  // Full rights are given back to the parent before the check.
  fs::permissions(tree / "hidden-parent", fs::perms::owner_all);
  EXPECT_FALSE(exists_no_follow(tree / "hidden-parent/victim"));
}

// One entry of a folder, deleted as emptying the folder deletes it: a file and a link by their
// names (a link's target stays), a folder as a tree; the path is refused as remove_tree refuses it.
TEST(RemoveEntry, DeletesAFileALinkOrAFolderByItsName) {
  TempTree tree;
  const fs::path canary = make_canary(tree);
  tree.file("root/a.txt", 10);
  tree.file("root/sub/b.txt", 20);
  tree.symlink("root/link-out", canary);
  tree.symlink("root/link-file", canary / "precious.txt");
  // "root/link-out/" with its trailing slash still removes the link, not the canary it points to.
  for (const char* entry : {"root/a.txt", "root/sub", "root/link-out/", "root/link-file"}) {
    EXPECT_TRUE(remove_entry(tree / entry, LinksAbove::Refuse)) << entry;
    EXPECT_FALSE(exists_no_follow(tree / entry)) << entry;
  }
  EXPECT_TRUE(fs::is_empty(tree / "root"));
  expect_canary_intact(tree);

  // An entry that is already gone counts as removed.
  EXPECT_TRUE(remove_entry(tree / "root/gone-already"));
  tree.symlink("alias", tree / "root");
  tree.file("root/c.txt", 1);
  // Through alias, Refuse gives ELOOP, and ".." as the last component gives EINVAL. Without Refuse
  // the link is followed, so root/c.txt is removed.
  EXPECT_EQ(remove_entry(tree / "alias/c.txt", LinksAbove::Refuse).error().code, ELOOP);
  EXPECT_EQ(remove_entry(tree / "root/..").error().code, EINVAL);
  EXPECT_TRUE(fs::exists(tree / "root/c.txt"));
  EXPECT_TRUE(remove_entry(tree / "alias/c.txt"));
  EXPECT_FALSE(fs::exists(tree / "root/c.txt"));
}

TEST(RemoveFolderContents, EmptiesTheFolderAndKeepsIt) {
  TempTree tree;
  const fs::path canary = make_canary(tree);
  tree.file("root/a.txt", 10);
  tree.file("root/sub/b.txt", 20);
  tree.symlink("root/link-out", canary);
  tree.symlink("root/link-file", canary / "precious.txt");
  tree.symlink("root/dangling", tree / "nowhere");

  auto failures = remove_folder_contents(tree / "root");
  ASSERT_TRUE(failures);
  // An empty failure list means every entry went; root itself stays, now an empty folder.
  EXPECT_TRUE(failures->empty());
  EXPECT_TRUE(fs::is_directory(tree / "root"));
  EXPECT_TRUE(fs::is_empty(tree / "root"));
  expect_canary_intact(tree);
}

TEST(RemoveFolderContents, NeverFollowsALinkAsTheFolder) {
  TempTree tree;
  const fs::path canary = make_canary(tree);
  for (const std::string name : {"link", "link/"}) {
    const fs::path link = tree / "link";
    // The link is created only on the first pass, since a refused call must leave it in place for
    // the second.
    if (!exists_no_follow(link)) tree.symlink("link", canary);
    auto failures = remove_folder_contents(tree / name);
    ASSERT_FALSE(failures) << name;
    // The link is not followed as the folder, with or without a trailing slash; it fails with
    // ENOTDIR and the canary stays full.
    EXPECT_EQ(failures.error().code, ENOTDIR) << name;
    expect_canary_intact(tree);
  }
  auto missing = remove_folder_contents(tree / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, ENOENT);
  auto file = remove_folder_contents(tree / "canary/precious.txt");
  ASSERT_FALSE(file);
  // A file given as the folder also fails with ENOTDIR.
  EXPECT_EQ(file.error().code, ENOTDIR);
}

TEST(RemoveFolderContents, ReportsEachEntryThatStays) {
  if (!testing::runs_unprivileged()) return;
  TempTree tree;
  tree.file("root/free.txt", 1);
  tree.file("root/locked/inside.txt", 3);
  tree.file("root/also-free/x", 1);
  // locked is r-x, so its content cannot be removed. It becomes the single failure, named by its
  // entry name, while the other entries go.
  fs::permissions(tree / "root/locked", fs::perms::owner_read | fs::perms::owner_exec);

  auto failures = remove_folder_contents(tree / "root");
  ASSERT_TRUE(failures);
  ASSERT_EQ(failures->size(), 1u);
  EXPECT_EQ((*failures)[0].name, "locked");
  EXPECT_EQ((*failures)[0].error.text(), "Permission denied (os error 13)");
  EXPECT_FALSE(fs::exists(tree / "root/free.txt"));
  EXPECT_FALSE(fs::exists(tree / "root/also-free"));

  // With root at -wx it cannot be listed, so the whole call fails with EACCES instead of returning
  // a list of entries.
  fs::permissions(tree / "root", fs::perms::owner_write | fs::perms::owner_exec);
  auto unlistable = remove_folder_contents(tree / "root");
  ASSERT_FALSE(unlistable);
  EXPECT_EQ(unlistable.error().text(), "Permission denied (os error 13)");
}

}  // namespace
}  // namespace kestrum
