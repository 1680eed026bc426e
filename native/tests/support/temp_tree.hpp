// A temporary folder for a test, removed with everything in it when the test ends (folders the
// test made unreadable included), and small helpers to build trees inside it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrum::testing {

class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path operator/(std::string_view relative) const { return root_ / relative; }

  // Creates the file (and its folders) with `size` bytes of filler.
  std::filesystem::path file(std::string_view relative, std::uint64_t size = 0) const;
  // Creates the file (and its folders) with exactly `content`.
  std::filesystem::path text_file(std::string_view relative, std::string_view content) const;
  std::filesystem::path dir(std::string_view relative) const;
  std::filesystem::path symlink(std::string_view relative,
                                const std::filesystem::path& target) const;

 private:
  std::filesystem::path root_;
};

// Removes a test tree even where the test took permissions away.
void force_remove_all(const std::filesystem::path& path);

// Whether anything is at the path itself: a dangling link counts, and a link is not followed.
bool exists_no_follow(const std::filesystem::path& path);

// Whether the tests run with root's powers (permission checks do not hold for root).
bool running_as_root();

}  // namespace kestrum::testing
