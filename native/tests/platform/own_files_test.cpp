/*
 * Tests OwnFolder and the files opened through it. A folder path opens only as a real folder of
 * the current user, and any missing levels are created. Names below it are then opened, created or
 * removed relative to the open folder, not by path. Links, entries that are not regular files,
 * files with a second name and entries of other users are refused, and what they point to is left
 * untouched. Tests needing root skip otherwise; opens that could wait on a FIFO or device run
 * under unless_blocked.
 */
#include "platform/own_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include "support/file_checks.hpp"
#include "support/temp_tree.hpp"
#include "support/unless_blocked.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;
using testing::file_text;
using testing::mode_of;
using testing::names_in;
using testing::TempTree;
using Kind = OwnEntryError::Kind;

// Owner given by chown in the root-only tests, so that an entry belongs to someone else.
constexpr uid_t kNobody = 65534;

// Records a failure without ending the test and still returns a value: a default-constructed
// OwnFolder when opening fails.
OwnFolder open_folder(const fs::path& path) {
  auto folder = OwnFolder::open(path);
  EXPECT_TRUE(folder);
  return folder ? std::move(*folder) : OwnFolder();
}

TEST(OwnFolder, CreatesTheMissingFoldersForThisUserAlone) {
  TempTree tree;
  const auto folder = OwnFolder::open(tree / "share/com.quarn.kestrum/logs");
  ASSERT_TRUE(folder);
  // Every level created on the way, not only the last, gets mode 0700.
  for (const char* made : {"share", "share/com.quarn.kestrum", "share/com.quarn.kestrum/logs"}) {
    EXPECT_EQ(mode_of(tree / made), 0700u) << made;
  }
  // A trailing slash on a folder that now exists still opens it.
  EXPECT_TRUE(OwnFolder::open(tree / "share/com.quarn.kestrum/logs/")) << "a folder that exists";
}

TEST(OwnFolder, IsRefusedWhenItIsNotARealFolderOfThisUser) {
  TempTree tree;
  const fs::path elsewhere = tree.dir("elsewhere");
  tree.symlink("linked", elsewhere);
  tree.symlink("dangling", tree / "missing");
  tree.text_file("file", "x");
  struct Case {
    const char* name;
    OwnEntryError expected;
  };
  // A link is refused as a link whether or not its target exists. A file where a folder is wanted,
  // itself or as a parent, gives ENOTDIR.
  const Case cases[] = {
      {"linked", {Kind::Link}},
      {"dangling", {Kind::Link}},
      {"file", {Kind::Os, OsError{ENOTDIR}}},
      {"file/below", {Kind::Os, OsError{ENOTDIR}}},
  };
  for (const Case& c : cases) {
    const auto folder = OwnFolder::open(tree / c.name);
    ASSERT_FALSE(folder) << c.name;
    EXPECT_EQ(folder.error(), c.expected) << c.name;
  }
  // Refusing the dangling link must not create its target.
  EXPECT_FALSE(testing::exists_no_follow(tree / "missing")) << "a dangling link makes nothing";
  EXPECT_TRUE(names_in(elsewhere).empty());
}

TEST(OwnFolder, AFolderOfAnotherUserIsRefused) {
  if (!testing::running_as_root()) GTEST_SKIP() << "giving a folder away needs root's powers";
  TempTree tree;
  const fs::path theirs = tree.dir("theirs");
  ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);
  const auto folder = OwnFolder::open(theirs);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().kind, Kind::OtherUser);
}

TEST(OwnFolder, OpensOrCreatesARegularFileForAppending) {
  TempTree tree;
  const OwnFolder folder = open_folder(tree.dir("logs"));
  {
    // A new file starts empty, and size() follows appends: 4 after "one\n".
    auto file = folder.open_file("new.log");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), 0u);
    ASSERT_TRUE(file->append("one\n"));
    EXPECT_EQ(file->size(), 4u);
  }
  // Files created through the folder get mode 0600.
  EXPECT_EQ(mode_of(tree / "logs/new.log"), 0600u);
  // Reopening keeps the content and appends after it: size 4, then "one\ntwo\n".
  auto again = folder.open_file("new.log");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->size(), 4u);
  ASSERT_TRUE(again->append("two\n"));
  EXPECT_EQ(file_text(tree / "logs/new.log"), "one\ntwo\n");
}

TEST(OwnFolder, AFileThatIsNotWhatItShouldBeIsRefusedAndLeftAsItIs) {
  TempTree tree;
  const fs::path outside = tree.text_file("outside/target", "theirs\n");
  const OwnFolder folder = open_folder(tree.dir("logs"));
  tree.symlink("logs/linked.log", outside);
  tree.symlink("logs/dangling.log", tree / "outside/created");
  tree.dir("logs/folder.log");
  const fs::path named = tree.text_file("logs/named.log", "x\n");
  // The second hard link gives named.log two names, which open_file reports as OtherNames.
  ASSERT_EQ(::link(named.c_str(), (tree / "logs/second-name").c_str()), 0);
  ASSERT_EQ(::mkfifo((tree / "logs/fifo.log").c_str(), 0600), 0);
  struct Case {
    const char* name;
    Kind expected;
  };
  const Case cases[] = {
      {"linked.log", Kind::Link},           {"dangling.log", Kind::Link},
      {"folder.log", Kind::NotRegularFile}, {"fifo.log", Kind::NotRegularFile},
      {"named.log", Kind::OtherNames},
  };
  for (const Case& c : cases) {
    // The FIFO case could block in the open, so the call runs under unless_blocked; an empty outer
    // result means it was still waiting.
    const auto file = testing::unless_blocked<Result<OwnFile, OwnEntryError>>(
        [&] { return folder.open_file(c.name); });
    ASSERT_TRUE(file) << c.name << ": the open is waiting";
    ASSERT_FALSE(*file) << c.name;
    EXPECT_EQ(file->error().kind, c.expected) << c.name;
  }
  // After every refusal, the link target, the dangling target and the doubly named file are
  // unchanged.
  EXPECT_EQ(file_text(outside), "theirs\n");
  EXPECT_FALSE(testing::exists_no_follow(tree / "outside/created"));
  EXPECT_EQ(file_text(named), "x\n");
}

// A device node in a file's place (here one of the null device's numbers) is looked at and refused,
// never written to.
TEST(OwnFolder, ADeviceInAFilesPlaceIsRefusedAndLeftAsItIs) {
  if (!testing::running_as_root()) GTEST_SKIP() << "making a device node needs root's powers";
  TempTree tree;
  const OwnFolder folder = open_folder(tree.dir("logs"));
  const fs::path device = tree / "logs/device.log";
  ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
  const auto file = testing::unless_blocked<Result<OwnFile, OwnEntryError>>(
      [&] { return folder.open_file("device.log"); });
  ASSERT_TRUE(file) << "the open is waiting";
  ASSERT_FALSE(*file);
  EXPECT_EQ(file->error().kind, Kind::NotRegularFile);
  // The node is still a character device after the refusal.
  EXPECT_TRUE(fs::is_character_file(fs::symlink_status(device)));
}

TEST(OwnFolder, AFileOfAnotherUserIsRefused) {
  if (!testing::running_as_root()) GTEST_SKIP() << "giving a file away needs root's powers";
  TempTree tree;
  const OwnFolder folder = open_folder(tree.dir("logs"));
  const fs::path theirs = tree.text_file("logs/theirs.log", "x");
  ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);
  const auto file = folder.open_file("theirs.log");
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().kind, Kind::OtherUser);
}

TEST(OwnFolder, CreatingAFileTakesOnlyANewOne) {
  TempTree tree;
  const fs::path outside = tree.text_file("outside/target", "theirs\n");
  const OwnFolder folder = open_folder(tree.dir("logs"));
  tree.text_file("logs/existing.log", "x");
  tree.symlink("logs/linked.log", outside);
  tree.symlink("logs/dangling.log", tree / "outside/created");
  for (const char* name : {"existing.log", "linked.log", "dangling.log"}) {
    // Any entry already standing under the name gives EEXIST, even a link whose target is missing.
    const auto file = folder.create_file(name);
    ASSERT_FALSE(file) << name;
    EXPECT_EQ(file.error(), (OwnEntryError{Kind::Os, OsError{EEXIST}})) << name;
  }
  EXPECT_EQ(file_text(outside), "theirs\n");
  EXPECT_FALSE(testing::exists_no_follow(tree / "outside/created"));

  auto file = folder.create_file("new.log");
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->append("new\n"));
  EXPECT_EQ(file_text(tree / "logs/new.log"), "new\n");
  EXPECT_EQ(mode_of(tree / "logs/new.log"), 0600u);
}

TEST(OwnFolder, RemovingAFileRemovesALinkItselfAndNeverWhatItPointsTo) {
  TempTree tree;
  const fs::path outside = tree.text_file("outside/target", "theirs\n");
  const OwnFolder folder = open_folder(tree.dir("logs"));
  tree.symlink("logs/linked.log", outside);
  tree.text_file("logs/own.log", "x");
  // Removing a link deletes the link only; a name that is missing still counts as success.
  EXPECT_TRUE(folder.remove_file("linked.log"));
  EXPECT_TRUE(folder.remove_file("own.log"));
  EXPECT_TRUE(folder.remove_file("missing.log")) << "nothing to remove is fine";
  EXPECT_TRUE(names_in(tree / "logs").empty());
  EXPECT_EQ(file_text(outside), "theirs\n");
}

TEST(OwnFolder, StaysTheFolderFirstOpenedWhenAnotherTakesItsName) {
  TempTree tree;
  const OwnFolder folder = open_folder(tree.dir("logs"));
  // The folder is moved and its old name becomes a link elsewhere. The open handle keeps creating
  // in the moved folder.
  fs::rename(tree / "logs", tree / "moved");
  tree.symlink("logs", tree.dir("elsewhere"));
  auto file = folder.create_file("kestrum.log");
  ASSERT_TRUE(file);
  EXPECT_EQ(names_in(tree / "moved"), std::set<std::string>{"kestrum.log"});
  EXPECT_TRUE(names_in(tree / "elsewhere").empty());
}

TEST(OwnFolder, NamesThatCouldLeadOutOfTheFolderAreRefused) {
  TempTree tree;
  const OwnFolder folder = open_folder(tree.dir("logs"));
  // An empty name, "." or "..", a slash, or a NUL that would cut the name short are all refused
  // with EINVAL, and nothing is created.
  for (const std::string& name :
       {std::string(""), std::string("."), std::string(".."), std::string("../escape"),
        std::string("a/b"), std::string("nul\0cut", 7)}) {
    const auto file = folder.open_file(name);
    ASSERT_FALSE(file) << name;
    EXPECT_EQ(file.error(), (OwnEntryError{Kind::Os, OsError{EINVAL}})) << name;
  }
  EXPECT_TRUE(names_in(tree / "logs").empty());
  EXPECT_FALSE(testing::exists_no_follow(tree / "escape"));
}

}  // namespace
}  // namespace kestrum
