// A canary folder beside the tree a test deletes, with content that must survive every deletion.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_tree.hpp"

namespace kestrum::testing {

inline std::filesystem::path make_canary(const TempTree& tree) {
  tree.file("canary/precious.txt", 7);
  tree.file("canary/inner/deep.txt", 3);
  return tree / "canary";
}

inline void expect_canary_intact(const TempTree& tree) {
  EXPECT_EQ(std::filesystem::file_size(tree / "canary/precious.txt"), 7u);
  EXPECT_EQ(std::filesystem::file_size(tree / "canary/inner/deep.txt"), 3u);
}

}  // namespace kestrum::testing
