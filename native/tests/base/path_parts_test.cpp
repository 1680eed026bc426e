/*
 * Checks split_last_component. It yields the parent exactly as written plus the final name,
 * skipping trailing separators and "." components, and yields nothing when no name is left.
 */
#include "base/path_parts.hpp"

#include <gtest/gtest.h>

namespace kestrum {
namespace {

TEST(SplitLastComponent, Table) {
  struct Case {
    const char* path;
    const char* parent;  // nullptr: no last component
    const char* name;
  };
  // "/home/u/.cache/." gives parent "/home/u" and name ".cache". "a/.." gives nothing, since ".."
  // names no entry. Unlike path comparison, a backslash stays part of a name.
  const Case cases[] = {
      {"/home/u/.cache/*", "/home/u/.cache", "*"},
      {"/home/u/.cache/", "/home/u", ".cache"},
      {"/home/u/.cache/.", "/home/u", ".cache"},
      {"/home/u/./.cache", "/home/u", ".cache"},
      {"/home/./u//.cache/*", "/home/./u//.cache", "*"},  // the parent as written
      {"//x", "/", "x"},
      {"./", nullptr, nullptr},
      {"/x", "/", "x"},
      {"x", "", "x"},
      {"./x", ".", "x"},
      {"a\\b", "", "a\\b"},  // a backslash is part of a name here
      {"/", nullptr, nullptr},
      {"", nullptr, nullptr},
      {".", nullptr, nullptr},
      {"a/..", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const auto split = split_last_component(c.path);
    // A null expected parent marks the paths that must split into nothing.
    if (c.parent == nullptr) {
      EXPECT_FALSE(split) << c.path;
      continue;
    }
    ASSERT_TRUE(split) << c.path;
    EXPECT_EQ(split->parent.native(), c.parent) << c.path;
    EXPECT_EQ(split->name.native(), c.name) << c.path;
  }
}

}  // namespace
}  // namespace kestrum
