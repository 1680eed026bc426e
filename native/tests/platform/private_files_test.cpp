/*
 * Tests three file helpers against a throwaway TempTree: creating folders for this user only,
 * replacing a file's content atomically, and renaming without replacing what stands at the target.
 * Each test builds entries with TempTree and calls a helper. It then checks four things: whether
 * the result is true, the errno-style code from error(), permission bits through mode_of, content
 * through file_text, and which names remain through names_in. The test that needs rights to be
 * enforced returns early unless runs_unprivileged() holds.
 */
#include "platform/private_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include "support/file_checks.hpp"
#include "support/temp_tree.hpp"
#include "support/unprivileged.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;
using testing::file_text;
using testing::mode_of;
using testing::names_in;
using testing::TempTree;

TEST(CreatePrivateDirs, MakesTheMissingFoldersForThisUserAndLeavesExistingOnes) {
  TempTree tree;
  const fs::path existing = tree.dir("existing");
  // The existing folder is set to 0755 first, so the check below shows that its mode is kept
  // rather than tightened to the 0700 given to new folders.
  ASSERT_EQ(::chmod(existing.c_str(), 0755), 0);
  // Both "a" and "a/b" are missing here, and each of the two new levels must come out 0700, not
  // only the last one.
  ASSERT_TRUE(create_private_dirs(existing / "a/b"));
  EXPECT_EQ(mode_of(existing), 0755u);
  EXPECT_EQ(mode_of(existing / "a"), 0700u);
  EXPECT_EQ(mode_of(existing / "a/b"), 0700u);
  EXPECT_TRUE(create_private_dirs(existing / "a/b")) << "a folder that exists is fine";
}

TEST(CreatePrivateDirs, AFileInTheWayIsNotAFolder) {
  TempTree tree;
  tree.text_file("file", "x");
  // "file" is itself a file, and "file/sub" needs that file as its parent; both must fail with
  // ENOTDIR, not with EEXIST or ENOENT.
  for (const char* below : {"file", "file/sub"}) {
    const auto made = create_private_dirs(tree / below);
    ASSERT_FALSE(made) << below;
    EXPECT_EQ(made.error().code, ENOTDIR) << below;
  }
}

TEST(ReplaceFileAtomically, WritesANewFileOrReplacesTheOldOneLeavingNothingElse) {
  TempTree tree;
  const fs::path path = tree / "settings.json";
  ASSERT_TRUE(replace_file_atomically(path, "first"));
  EXPECT_EQ(file_text(path), "first");
  EXPECT_EQ(mode_of(path), 0600u);
  ASSERT_TRUE(replace_file_atomically(path, "second, longer"));
  EXPECT_EQ(file_text(path), "second, longer");
  // Listing only settings.json after a create and a replace shows that no other entry, such as a
  // leftover temporary, remains beside it.
  EXPECT_EQ(names_in(tree.root()), std::set<std::string>{"settings.json"});

  // A missing parent folder is not created by the replace; the call fails with ENOENT.
  const auto no_folder = replace_file_atomically(tree / "missing/settings.json", "x");
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error().code, ENOENT);
}

TEST(ReplaceFileAtomically, AFailedRenameLeavesTheOldEntryAndNoTemporaryFile) {
  TempTree tree;
  // settings.json is made a folder holding "inside", so putting a file in its place fails with
  // EISDIR, and the folder and its content must survive.
  tree.file("settings.json/inside");  // a folder cannot be replaced by a file
  const auto replaced = replace_file_atomically(tree / "settings.json", "x");
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error().code, EISDIR);
  EXPECT_EQ(names_in(tree.root()), std::set<std::string>{"settings.json"});
  EXPECT_TRUE(fs::exists(tree / "settings.json/inside"));
}

TEST(ReplaceFileAtomically, AnUnwritableFolderIsAnErrorAndTheOldFileStays) {
  // Root is not stopped by the 0500 mode, so the test means something only for an unprivileged
  // user.
  if (!testing::runs_unprivileged()) return;
  TempTree tree;
  const fs::path path = tree.text_file("data/settings.json", "old");
  // Mode 0500 lets the folder be read and entered but allows no new entries in it, so the write
  // cannot succeed.
  ASSERT_EQ(::chmod((tree / "data").c_str(), 0500), 0);
  const auto replaced = replace_file_atomically(path, "new");
  // Rights are restored before any ASSERT can end the test, so the folder is writable again
  // whatever the outcome.
  ASSERT_EQ(::chmod((tree / "data").c_str(), 0700), 0);
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error().code, EACCES);
  EXPECT_EQ(file_text(path), "old");
}

TEST(RenameWithoutReplacing, MovesToAFreeNameAndNeverOverWhatStandsThere) {
  TempTree tree;
  const fs::path from = tree.text_file("store.json", "damaged");
  ASSERT_TRUE(rename_without_replacing(from, tree / "store.json.bak"));
  EXPECT_FALSE(testing::exists_no_follow(from));
  EXPECT_EQ(file_text(tree / "store.json.bak"), "damaged");

  // A file, a folder and a dangling link each hold their name.
  tree.text_file("again.json", "damaged again");
  tree.dir("folder");
  tree.symlink("dangling", tree / "nowhere");
  // The three taken names are a regular file, a folder and a dangling link; the dangling link
  // counts as taken even though its target does not exist.
  for (const char* taken : {"store.json.bak", "folder", "dangling"}) {
    const auto moved = rename_without_replacing(tree / "again.json", tree / taken);
    ASSERT_FALSE(moved) << taken;
    EXPECT_EQ(moved.error().code, EEXIST) << taken;
  }
  EXPECT_EQ(file_text(tree / "again.json"), "damaged again");
  EXPECT_EQ(file_text(tree / "store.json.bak"), "damaged");
  EXPECT_TRUE(fs::is_symlink(tree / "dangling"));
  // "nowhere" still does not exist, so nothing was written through the dangling link.
  EXPECT_FALSE(testing::exists_no_follow(tree / "nowhere"));

  // A missing source is reported as ENOENT.
  EXPECT_EQ(rename_without_replacing(tree / "missing.json", tree / "free").error().code, ENOENT);
}

}  // namespace
}  // namespace kestrum
