/*
 * Checks that path comparison ignores doubled separators, trailing separators and "." components,
 * but keeps case and ".." as written. It also checks that PathSet and path_inside agree with that
 * equality.
 */
#include "base/path_compare.hpp"

#include <gtest/gtest.h>

namespace kestrum {
namespace {

namespace fs = std::filesystem;

TEST(PathEquality, Table) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // Backslashes count as separators here. "/usr/lib/.." is not "/usr", because ".." is never
  // resolved against the folder above.
  const Case cases[] = {
      {"/usr", "/usr", true},
      {"/usr", "/usr/", true},
      {"/usr", "//usr", true},
      {"/usr", "/usr/.", true},
      {"/usr/./lib", "/usr/lib", true},
      {"/usr//lib///", "/usr/lib", true},
      {"\\usr\\lib", "/usr/lib", true},
      {"/usr", "/USR", false},
      {"/usr", "usr", false},
      {"/usr/lib/..", "/usr", false},
      {"/a/b", "/a", false},
      {"/", "//", true},
      {"/", "/.", true},
      {"", ".", true},
      {"a/b", "./a/b", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(paths_equal(fs::path(c.a), fs::path(c.b)), c.equal) << c.a << " vs " << c.b;
    // The hash is checked only for equal pairs: PathSet needs equal paths to hash alike, while
    // unequal ones may collide.
    if (c.equal) {
      EXPECT_EQ(PathHash{}(fs::path(c.a)), PathHash{}(fs::path(c.b))) << c.a;
    }
  }
}

// Being inside is strict and by whole components: a folder is not inside itself, and "/rest" is
// not inside "/r".
TEST(PathInside, Table) {
  EXPECT_TRUE(path_inside("/r/a", "/r"));
  EXPECT_TRUE(path_inside("/r/a/b", "/r/"));
  EXPECT_TRUE(path_inside("/r/./a", "/r"));
  EXPECT_FALSE(path_inside("/r", "/r"));
  EXPECT_FALSE(path_inside("/r/", "/r"));
  EXPECT_FALSE(path_inside("/rest", "/r"));
  EXPECT_FALSE(path_inside("/R/a", "/r"));
  EXPECT_FALSE(path_inside("r/a", "/r"));
  EXPECT_TRUE(path_inside("/anything", "/"));
}

// The three insertions differ only in separators and "." and so collapse into one entry.
TEST(PathSetTest, HoldsEachPathOnceWhateverItsSpelling) {
  PathSet set;
  set.insert("/home/u/.cache");
  set.insert("/home/u/.cache/");
  set.insert("/home//u/./.cache");
  EXPECT_EQ(set.size(), 1u);
  EXPECT_TRUE(set.count("/home/u/.cache///"));
  EXPECT_FALSE(set.count("/home/u/.Cache"));
}

}  // namespace
}  // namespace kestrum
