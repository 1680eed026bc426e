/*
 * Checks that os_error_text turns a raw error number, or a std::error_code set by the standard
 * library, into the system's message followed by "(os error N)".
 */
#include "platform/os_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace kestrum {
namespace {

TEST(OsErrorText, SystemMessageWithNumber) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
  EXPECT_EQ(os_error_text(ENOTDIR), "Not a directory (os error 20)");
}

TEST(OsErrorText, FromStandardLibraryErrors) {
  std::error_code ec;
  (void)std::filesystem::file_size("/definitely/not/here", ec);
  EXPECT_EQ(os_error_text(ec), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace kestrum
