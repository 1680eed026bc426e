/*
 * Tests how package_entry_components splits entry names and how unpack_package turns a gzip tar
 * package into files under a target folder. The fixture writes each package with
 * testing::write_package and empties the target folder. It then calls unpack_package with
 * "kestrum-test" as the only allowed top folder, which returns the top folder's path or a refusal
 * text. The cases cover modes, implied folders, escaping names, links and special files, a foreign
 * top folder, a stop request, a path through an existing file, and data that is not an archive.
 */
#include "update/package_unpack.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <stop_token>

#include "platform/unique_fd.hpp"
#include "support/temp_tree.hpp"
#include "update/update_fixtures.hpp"

namespace kestrum::update {
namespace {

namespace fs = std::filesystem;
using testing::PackageEntry;
using Kind = PackageEntry::Kind;

// A leading "./", doubled slashes and a trailing slash vanish. Any component that is exactly "..",
// or a leading slash, makes the result empty, even for "a/b/.." which would stay inside. Names
// such as "..b" and "c.." are ordinary.
TEST(PackageEntryComponents, DropsDotsAndEmptyPartsAndRefusesEscapes) {
  using Components = std::vector<std::string>;
  EXPECT_EQ(*package_entry_components("a/b/c"), (Components{"a", "b", "c"}));
  EXPECT_EQ(*package_entry_components("./a//b/"), (Components{"a", "b"}));
  EXPECT_EQ(*package_entry_components("./"), Components{});
  EXPECT_EQ(*package_entry_components("a/..b/c.."), (Components{"a", "..b", "c.."}));
  for (const char* name : {"/etc/passwd", "//x", "../x", "a/../../x", "a/b/..", "./.."}) {
    EXPECT_FALSE(package_entry_components(name)) << name;
  }
}

class PackageUnpackTest : public ::testing::Test {
 protected:
  // The package is rewritten and into_ is emptied on every call. A loop over cases in one test
  // therefore never sees files left behind by an earlier case.
  Result<fs::path> unpack(const std::vector<PackageEntry>& entries) {
    const fs::path package = tree_ / "package.tar.gz";
    fs::remove(package);
    testing::write_package(package, entries);
    fs::remove_all(into_);
    fs::create_directory(into_);
    UniqueFd fd(::open(package.c_str(), O_RDONLY | O_CLOEXEC));
    return unpack_package(fd.get(), into_, "kestrum-test");
  }

  kestrum::testing::TempTree tree_;
  fs::path into_ = tree_ / "unpacked";
};

// The extra entry asks for 04755, and the snapshot must show 755. The set-user-id bit is dropped
// while the permission bits are kept.
TEST_F(PackageUnpackTest, UnpacksTheTopFolderWithItsModes) {
  auto entries = testing::release_entries("new", "kestrum-test");
  entries.push_back({"kestrum-test/setuid-tool", Kind::File, "x", 04755});
  auto top = unpack(entries);
  ASSERT_TRUE(top) << top.error();
  EXPECT_EQ(*top, into_ / "kestrum-test");
  // Snapshot keys are relative to the top folder, so the expected map holds no top-folder prefix.
  auto expected = testing::release_snapshot("new");
  expected["setuid-tool"] = "755 file x";  // never set-user-id
  EXPECT_EQ(testing::snapshot(*top), expected);
}

TEST_F(PackageUnpackTest, FoldersMayBeImpliedByTheirFiles) {
  // The entries arrive out of order, with deep/er/file before any folder entry. So "deep/er" is
  // created implicitly with 755, while "deep" still gets 750 from its later entry. The leading
  // "./" of the first name is dropped.
  auto top = unpack({{"./kestrum-test/kestrum", Kind::File, "p", 0700},
                     {"kestrum-test/deep/er/file", Kind::File, "f", 0600},
                     {"kestrum-test/deep/", Kind::Folder, "", 0750}});
  ASSERT_TRUE(top) << top.error();
  EXPECT_EQ(testing::snapshot(*top), (testing::FolderSnapshot{{"kestrum", "700 file p"},
                                                              {"deep", "750 folder"},
                                                              {"deep/er", "755 folder"},
                                                              {"deep/er/file", "600 file f"}}));
}

TEST_F(PackageUnpackTest, UnsafeOrUnusablePackagesAreRefused) {
  // Puts the bad entry right after the top folder entry, before the program. The refusal must then
  // happen while entries are still being read.
  const auto release_with = [](PackageEntry extra) {
    auto entries = testing::release_entries("new", "kestrum-test");
    entries.insert(entries.begin() + 1, std::move(extra));
    return entries;
  };
  struct Case {
    const char* what;
    std::vector<PackageEntry> entries;
    const char* reason;
  };
  // A missing "url" and a non-HTTPS one share a message; here the same holds for a missing program
  // and a program that is a folder, which both read as "holds no program".
  const Case cases[] = {
      {"climbing out", release_with({"kestrum-test/../x", Kind::File, "evil"}),
       "the entry \"kestrum-test/../x\" climbs out with \"..\""},
      {"climbing out first", release_with({"../x", Kind::File, "evil"}),
       "the entry \"../x\" climbs out with \"..\""},
      {"absolute", release_with({"/tmp/kestrum-evil", Kind::File, "evil"}),
       "the entry \"/tmp/kestrum-evil\" has an absolute name"},
      {"symbolic link", release_with({"kestrum-test/out", Kind::Symlink, "/etc"}),
       "the entry \"kestrum-test/out\" is a link"},
      {"relative link", release_with({"kestrum-test/up", Kind::Symlink, "../.."}),
       "the entry \"kestrum-test/up\" is a link"},
      {"hard link", release_with({"kestrum-test/passwd", Kind::Hardlink, "/etc/passwd"}),
       "the entry \"kestrum-test/passwd\" is a link"},
      {"fifo", release_with({"kestrum-test/pipe", Kind::Fifo, ""}),
       "the entry \"kestrum-test/pipe\" is not a file or folder"},
      {"device", release_with({"kestrum-test/null", Kind::CharacterDevice, ""}),
       "the entry \"kestrum-test/null\" is not a file or folder"},
      {"second top folder", release_with({"other/kestrum", Kind::File, "x", 0755}),
       "the entry \"other/kestrum\" is not inside the top folder \"kestrum-test\""},
      {"file at the top", release_with({"README", Kind::File, "x"}),
       "the entry \"README\" is not inside the top folder \"kestrum-test\""},
      {"a file named as the top folder",
       {{"kestrum-test", Kind::File, "x", 0755}},
       "the entry \"kestrum-test\" is a file in place of the top folder"},
      {"twice", release_with({"kestrum-test/kestrum", Kind::File, "x", 0755}),
       "the entry \"kestrum-test/kestrum\" appears twice"},
      {"no program",
       {{"kestrum-test/kestrum-helper", Kind::File, "x", 0755}},
       "its top folder holds no program \"kestrum\""},
      {"program is a folder",
       {{"kestrum-test/kestrum/", Kind::Folder, "", 0755}},
       "its top folder holds no program \"kestrum\""},
      {"program not executable",
       {{"kestrum-test/kestrum", Kind::File, "x", 0644}},
       "its program \"kestrum\" is not executable"},
      {"empty", {}, "it is empty"},
  };
  // Besides the message, checks that nothing escaped. tree_/x is where "../x" taken from into_
  // would land, and the absolute case names a path under /tmp.
  for (const auto& c : cases) {
    auto top = unpack(c.entries);
    ASSERT_FALSE(top) << c.what;
    EXPECT_EQ(top.error(), std::string("The update package is refused: ") + c.reason) << c.what;
    EXPECT_FALSE(fs::exists(tree_ / "x")) << c.what;
    EXPECT_FALSE(fs::exists("/tmp/kestrum-evil")) << c.what;
  }
}

TEST_F(PackageUnpackTest, AnotherReleasesPackageIsRefusedBeforeAnythingIsWritten) {
  // Top folders of other releases and a one-letter name. The first entry "<top>/" is already
  // outside "kestrum-test", so into_ must stay empty.
  for (const char* top : {"kestrum-0.0.5-linux-x86_64", "kestrum-0.2.0-linux-aarch64", "x"}) {
    auto unpacked = unpack(testing::release_entries("old", top));
    ASSERT_FALSE(unpacked) << top;
    EXPECT_EQ(unpacked.error(), fmt::format("The update package is refused: the entry \"{}/\" is "
                                            "not inside the top folder \"kestrum-test\"",
                                            top));
    EXPECT_EQ(testing::names_in(into_), std::set<std::string>{}) << top;
  }
}

// The stop is requested before the call, so nothing may be written. The unpack helper is not used
// because it passes no stop token.
TEST_F(PackageUnpackTest, AStopEndsTheUnpacking) {
  const fs::path package = tree_ / "package.tar.gz";
  testing::write_package(package, testing::release_entries("new", "kestrum-test"));
  fs::create_directory(into_);
  UniqueFd fd(::open(package.c_str(), O_RDONLY | O_CLOEXEC));
  std::stop_source stop;
  stop.request_stop();
  auto top = unpack_package(fd.get(), into_, "kestrum-test", stop.get_token());
  ASSERT_FALSE(top);
  EXPECT_EQ(top.error(), "The update package is refused: unpacking was stopped");
  EXPECT_EQ(testing::names_in(into_), std::set<std::string>{});
}

// The second entry needs "kestrum" as a folder after it was written as a file. Only the fragment
// naming the failed open is checked in the message.
TEST_F(PackageUnpackTest, AFileIsNeverWrittenThroughAFolderOfTheSameName) {
  auto top = unpack({{"kestrum-test/kestrum", Kind::File, "p", 0755},
                     {"kestrum-test/kestrum/inner", Kind::File, "x"}});
  ASSERT_FALSE(top);
  EXPECT_NE(top.error().find("\"kestrum\" cannot be opened"), std::string::npos) << top.error();
}

TEST_F(PackageUnpackTest, DataThatIsNotAnArchiveIsRefused) {
  // The text is neither gzip nor tar, so the refusal comes from reading the archive. Only the
  // start of the message is fixed.
  const fs::path junk = tree_.text_file("junk.tar.gz", "this is not gzip data at all");
  UniqueFd fd(::open(junk.c_str(), O_RDONLY | O_CLOEXEC));
  fs::create_directory(into_);
  auto top = unpack_package(fd.get(), into_, "kestrum-test");
  ASSERT_FALSE(top);
  EXPECT_TRUE(top.error().starts_with("The update package is refused: it is not a readable"))
      << top.error();
}

}  // namespace
}  // namespace kestrum::update
