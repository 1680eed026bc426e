// Folders and files made by name below an open folder: a link met at a name is never followed.
#include "platform/folder_handle.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "support/file_checks.hpp"
#include "support/temp_tree.hpp"

namespace kestrum {
namespace {

using testing::file_text;
using testing::mode_of;
using testing::names_in;
using testing::TempTree;

// The process's umask for the length of a test, so that the modes asked for are the modes made.
class NoUmask {
 public:
  NoUmask() : saved_(::umask(0)) {}
  ~NoUmask() { ::umask(saved_); }
  NoUmask(const NoUmask&) = delete;
  NoUmask& operator=(const NoUmask&) = delete;

 private:
  mode_t saved_;
};

TEST(FolderHandle, MakesFoldersAndNewFilesBelowTheOpenFolder) {
  const NoUmask no_umask;
  TempTree tree;
  tree.text_file("into/existing/kept.txt", "kept");
  auto into = FolderHandle::open(tree / "into");
  ASSERT_TRUE(into) << into.error().text();

  auto made = into->make_folder("made", 0750);
  ASSERT_TRUE(made) << made.error().os.text();
  EXPECT_EQ(mode_of(tree / "into/made"), 0750u);
  auto file = made->create_file("file", 0640);
  ASSERT_TRUE(file) << file.error().text();
  ASSERT_EQ(::write(file->get(), "new", 3), 3);
  EXPECT_EQ(file_text(tree / "into/made/file"), "new");
  EXPECT_EQ(mode_of(tree / "into/made/file"), 0640u);

  // A folder that stands already is opened as it is; its mode changes only when asked.
  auto existing = into->make_folder("existing", 0700);
  ASSERT_TRUE(existing);
  EXPECT_EQ(names_in(tree / "into/existing"), std::set<std::string>{"kept.txt"});
  ASSERT_TRUE(existing->set_mode(0711));
  EXPECT_EQ(mode_of(tree / "into/existing"), 0711u);

  const auto status = into->status_of("made/file");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->type, EntryType::File);
  EXPECT_EQ(status->permissions, 0640u);
  EXPECT_EQ(into->status_of("made")->type, EntryType::Folder);
  EXPECT_EQ(into->status_of("missing").error(), OsError{ENOENT});
}

TEST(FolderHandle, NeverFollowsALinkNorReplacesWhatStands) {
  TempTree tree;
  tree.dir("into");
  tree.text_file("elsewhere/target.txt", "theirs");
  tree.text_file("into/file", "old");
  tree.symlink("into/to_folder", tree / "elsewhere");
  tree.symlink("into/to_file", tree / "elsewhere/target.txt");
  tree.symlink("into/dangling", tree / "elsewhere/made-through-a-link");
  auto into = FolderHandle::open(tree / "into");
  ASSERT_TRUE(into);

  // Folders: a link, even to a folder, and a file are refused once they stand.
  for (const char* name : {"to_folder", "to_file", "dangling", "file"}) {
    const auto folder = into->make_folder(name, 0700);
    ASSERT_FALSE(folder) << name;
    EXPECT_EQ(folder.error().step, MakeFolderError::Step::Open) << name;
    EXPECT_TRUE(folder.error().os.code == ENOTDIR || folder.error().os.code == ELOOP) << name;
  }
  // Files: whatever stands under the name, a dangling link included.
  for (const char* name : {"to_folder", "to_file", "dangling", "file"}) {
    EXPECT_EQ(into->create_file(name, 0600).error(), OsError{EEXIST}) << name;
  }
  EXPECT_EQ(into->status_of("to_folder")->type, EntryType::Link);
  EXPECT_EQ(entry_status(tree / "into/dangling")->type, EntryType::Link);
  EXPECT_EQ(file_text(tree / "into/file"), "old");
  EXPECT_EQ(file_text(tree / "elsewhere/target.txt"), "theirs");
  EXPECT_EQ(names_in(tree / "elsewhere"), std::set<std::string>{"target.txt"});

  // Nor is the folder itself opened through a link.
  EXPECT_FALSE(FolderHandle::open(tree / "into/to_folder"));
}

}  // namespace
}  // namespace kestrum
