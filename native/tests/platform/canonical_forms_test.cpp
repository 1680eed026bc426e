#include "platform/canonical_forms.hpp"
#include "platform/os_path.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_tree.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;

// Every path of a tree with links above, at and below the names asked for, asked in an order
// where a folder is known before, after and without its entries: each form must be the one a
// full resolution gives.
TEST(CanonicalForms, EqualTheFullResolutionOfEachPath) {
  const TempTree tree;
  tree.file("real/project/node_modules/left-pad/index.js");
  tree.dir("real/project/dist");
  tree.dir("other/target");
  tree.symlink("real/linked-folder", tree / "other");
  tree.symlink("real/project/linked-entry", tree / "other/target");
  tree.symlink("real/project/dangling", tree / "nowhere");
  tree.symlink("up", tree / "real/project");

  const std::vector<fs::path> paths = {
      tree / "real/project/node_modules",
      tree / "real/project",
      tree / "real/project/dist",
      tree / "real/project/node_modules/left-pad/index.js",
      tree / "real/linked-folder/target",
      tree / "real/linked-folder",
      tree / "real/project/linked-entry",
      tree / "real/project/dangling",
      tree / "real/project/missing",
      tree / "real/project/missing/below",
      tree / "real/project/node_modules/left-pad/index.js/below",
      tree / "up/node_modules",
      tree / "up/../other/target",
      tree / "real/project/./dist",
      tree / "real/project/dist/",
      tree / "real/./project/dist/..",
      fs::path(tree.root().native() + "/real//project/dist"),
      fs::path("//"),
      fs::path("/"),
      fs::path("relative/name"),
      fs::path(std::string("/tmp/with\0nul", 13)),
  };
  CanonicalForms forms;
  for (int pass = 0; pass < 2; ++pass) {  // the second from what the first remembered
    for (const fs::path& path : paths) {
      SCOPED_TRACE(path.native() + " pass " + std::to_string(pass));
      EXPECT_EQ(forms.of(path), canonical_form(path));
    }
  }
  EXPECT_EQ(forms.of(tree / "up/node_modules"),
            canonical_form(tree.root()).value() / "real/project/node_modules");
  EXPECT_EQ(forms.of(tree / "real/project/dangling"), std::nullopt);
}

// The entry itself: its folder resolved, its last name kept, so a link is the link.
TEST(EntryForm, ResolvesTheFolderAndKeepsTheLastName) {
  const TempTree tree;
  tree.file("real/folder/file");
  tree.symlink("real/link", tree / "elsewhere");  // dangling: still an entry
  tree.symlink("to-real", tree / "real");
  const fs::path real = canonical_form(tree / "real").value();

  struct Case {
    fs::path path;
    std::optional<fs::path> form;
  };
  const Case cases[] = {
      {tree / "real/folder/file", real / "folder/file"},
      {tree / "real/link", real / "link"},
      {tree / "real/link/", real / "link"},
      {tree / "real/link/.", real / "link"},
      {tree / "to-real/folder", real / "folder"},
      {tree / "to-real", canonical_form(tree.root()).value() / "to-real"},
      {tree / "real/folder/../folder/file", real / "folder/file"},
      {fs::path(tree.root().native() + "//real///folder"), real / "folder"},
      // Nothing there, no plain last name, or a name the system would cut short.
      {tree / "real/missing", std::nullopt},
      {tree / "real/link/below", std::nullopt},
      {tree / "real/folder/..", std::nullopt},
      {fs::path("/"), std::nullopt},
      {fs::path(tree.root().native() + std::string("/real\0/folder", 13)), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.native());
    EXPECT_EQ(entry_form(c.path), c.form);
  }
}

}  // namespace
}  // namespace kestrum
