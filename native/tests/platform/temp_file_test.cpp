// The request file of an elevated clean: private, written whole, gone with its owner.
#include "platform/temp_file.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "support/file_checks.hpp"
#include "support/temp_tree.hpp"

namespace kestrum {
namespace {

using testing::exists_no_follow;
using testing::file_text;
using testing::mode_of;

TEST(TempFile, IsPrivateKeepsWhatIsWrittenAndGoesWithItsLastOwner) {
  std::filesystem::path path;
  {
    auto file = TempFile::create();
    ASSERT_TRUE(file) << file.error();
    path = file->path();
    EXPECT_EQ(mode_of(path), 0600u);
    ASSERT_TRUE(file->write_all("request "));
    ASSERT_TRUE(file->write_all("bytes"));
    file->close();
    EXPECT_EQ(file_text(path), "request bytes");
    // A write after closing reaches no file.
    EXPECT_EQ(file->write_all("more").error(), "Bad file descriptor (os error 9)");

    // Moved: the new owner keeps the file; the old one deletes nothing.
    TempFile moved = std::move(*file);
    file = TempFile::create();
    ASSERT_TRUE(file);
    EXPECT_TRUE(exists_no_follow(path));
    EXPECT_EQ(moved.path(), path);
    // Moving over a file deletes that one first.
    const std::filesystem::path replaced = file->path();
    *file = std::move(moved);
    EXPECT_FALSE(exists_no_follow(replaced));
    EXPECT_EQ(file_text(path), "request bytes");
  }
  EXPECT_FALSE(exists_no_follow(path));
}

TEST(TempFile, RemoveDeletesAtOnceAndAFileAlreadyGoneIsFine) {
  auto file = TempFile::create();
  ASSERT_TRUE(file);
  const std::filesystem::path path = file->path();
  ASSERT_TRUE(file->write_all("x"));
  file->remove();
  EXPECT_FALSE(exists_no_follow(path));
  file->remove();
  EXPECT_FALSE(file->write_all("x")) << "a removed file is closed too";
}

}  // namespace
}  // namespace kestrum
