/*
 * Makes a unique folder with mkdtemp under TMPDIR, or under /tmp when TMPDIR is unset or empty,
 * and removes it with everything in it on destruction. The builder methods create any missing
 * parent folders first, so a test can name deep paths directly. Removal first gives owner rights
 * back to every real folder below the root, so folders the test locked still go.
 */
#include "support/temp_tree.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace kestrum::testing {

namespace fs = std::filesystem;

TempTree::TempTree() {
  const char* base = std::getenv("TMPDIR");
  // mkdtemp replaces the trailing six X characters with unique ones.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kestrum-test-XXXXXX";
  // mkdtemp writes into its argument, so the pattern is copied into a mutable, null-terminated
  // buffer.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = fs::path(buffer.data());
}

TempTree::~TempTree() {
  force_remove_all(root_);
}

fs::path TempTree::file(std::string_view relative, std::uint64_t size) const {
  // The filler is that many 'x' bytes held in memory, so a size of 3 writes "xxx".
  return text_file(relative, std::string(static_cast<std::size_t>(size), 'x'));
}

fs::path TempTree::text_file(std::string_view relative, std::string_view content) const {
  const fs::path path = root_ / relative;
  fs::create_directories(path.parent_path());
  // trunc replaces any existing file. The stream check after the write catches both a failed open
  // and a failed write.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
  return path;
}

fs::path TempTree::dir(std::string_view relative) const {
  const fs::path path = root_ / relative;
  fs::create_directories(path);
  return path;
}

fs::path TempTree::symlink(std::string_view relative, const fs::path& target) const {
  const fs::path path = root_ / relative;
  fs::create_directories(path.parent_path());
  // The target is stored as given, so a link may be relative or dangling.
  fs::create_symlink(target, path);
  return path;
}

// This runs from TempTree's destructor, so every error goes into ec instead of being thrown.
void force_remove_all(const fs::path& path) {
  std::error_code ec;
  // Give back the rights a test may have taken, without following links out of the tree.
  if (fs::is_directory(fs::symlink_status(path, ec))) {
    ::chmod(path.c_str(), 0700);
    // Folders that cannot be read are skipped; any other error ends the walk early, and removal is
    // still tried.
    for (auto it = fs::recursive_directory_iterator(
             path, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      // Each folder becomes 0700 before the iterator steps into it, so a folder made unreadable is
      // opened after its rights come back. Links are left alone because chmod would follow them
      // out of the tree.
      if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
    }
  }
  fs::remove_all(path, ec);
}

bool exists_no_follow(const fs::path& path) {
  std::error_code ec;
  // symlink_status looks at the link itself, so a dangling link counts as existing, and an error
  // gives a not-found status and so false.
  return fs::exists(fs::symlink_status(path, ec));
}

bool running_as_root() {
  return ::geteuid() == 0;
}

}  // namespace kestrum::testing
