// What an update that never ended left beside the program's folder, and what the next start
// removes of it.
#include "update/install_folder.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "support/temp_tree.hpp"
#include "update/update_fixtures.hpp"

namespace kestrum::update {
namespace {

namespace fs = std::filesystem;

TEST(LeftOverStaging, OnlyThisUsersRealStagingFoldersThatNoUpdateHoldsAreRemoved) {
  kestrum::testing::TempTree tree;
  const fs::path install_dir = testing::make_installed_version(tree);
  const auto installed_before = testing::snapshot(install_dir);
  tree.text_file(".kestrum-update-a1B2c3/package.tar.gz", "a partial download");
  tree.text_file(".kestrum-update-a1B2c3/unpacked/kestrum-0.2.0-linux-x86_64/kestrum", "new");
  // Look-alikes, and a link to a folder that must keep what is in it.
  tree.text_file("elsewhere/keep.txt", "kept");
  tree.symlink(".kestrum-update-linked", tree / "elsewhere");
  tree.text_file(".kestrum-update-afile1", "a file, not a folder");
  tree.text_file(".kestrum-update-toolong/x", "not a name mkdtemp makes");
  tree.text_file("kestrum-update-abcdef/x", "not hidden: not a staging folder");
  std::set<std::string> staying = {"kestrum",
                                   "elsewhere",
                                   ".kestrum-update-linked",
                                   ".kestrum-update-afile1",
                                   ".kestrum-update-toolong",
                                   "kestrum-update-abcdef"};
  if (kestrum::testing::running_as_root()) {
    // Another user's folder of the right name stays.
    const fs::path theirs = tree.dir(".kestrum-update-nobody");
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    staying.insert(".kestrum-update-nobody");
  }
  {
    // An update under way, of this run or another.
    auto under_way = StagingFolder::create_beside(install_dir);
    ASSERT_TRUE(under_way) << under_way.error();
    std::ofstream(under_way->path() / "package.tar.gz") << "downloading";

    const auto tried = remove_left_over_staging(install_dir);
    ASSERT_EQ(tried.size(), 1u);
    EXPECT_EQ(tried[0].path, tree / ".kestrum-update-a1B2c3");
    EXPECT_TRUE(tried[0].removed) << tried[0].removed.error().text();

    std::set<std::string> expected = staying;
    expected.insert(under_way->path().filename().string());
    EXPECT_EQ(testing::names_in(tree.root()), expected);
    EXPECT_EQ(testing::file_text(under_way->path() / "package.tar.gz"), "downloading");
  }
  // The update's own end took its folder with it.
  EXPECT_EQ(testing::names_in(tree.root()), staying);
  EXPECT_EQ(testing::file_text(tree / "elsewhere/keep.txt"), "kept");
  EXPECT_EQ(testing::snapshot(install_dir), installed_before);
  EXPECT_TRUE(remove_left_over_staging(install_dir).empty());
}

TEST(LeftOverStaging, AFolderThatCannotBeListedGivesNothing) {
  kestrum::testing::TempTree tree;
  EXPECT_TRUE(remove_left_over_staging(tree / "no-such-folder/kestrum").empty());
}

}  // namespace
}  // namespace kestrum::update
