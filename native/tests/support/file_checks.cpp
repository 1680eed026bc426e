/*
 * Reads back what a test left on disk: a whole file's bytes, the entry names of one folder, and
 * the permission bits from stat.
 */
#include "support/file_checks.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

namespace kestrum::testing {

namespace fs = std::filesystem;

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  // A failed stat adds a nonfatal test failure; info stays zeroed, so the function then returns 0.
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  // Masking with 07777 keeps the permission, set-id and sticky bits and drops the file type, so a
  // regular file with mode 0100644 gives 0644.
  return info.st_mode & 07777;
}

}  // namespace kestrum::testing
