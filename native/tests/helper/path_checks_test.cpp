// The helper's three path checks, in order, on the texts they must refuse and let through.
#include "helper/path_checks.hpp"

#include <gtest/gtest.h>

namespace kestrum {
namespace {

namespace fs = std::filesystem;

TEST(PathRefusal, ChecksInOrderWithThePathsOwnText) {
  struct Case {
    const char* path;
    const char* refusal;  // nullptr: goes on to the deletion
  };
  const Case cases[] = {
      {"cache/x", "Path is not absolute: cache/x"},
      {"", "Path is not absolute: "},
      {"../etc", "Path is not absolute: ../etc"},
      {"C:\\Windows", "Path is not absolute: C:\\Windows"},
      {"/home/u/a..b/cache", "Path contains traversal: /home/u/a..b/cache"},
      {"/home/u/../../usr", "Path contains traversal: /home/u/../../usr"},
      {"/usr/..", "Path contains traversal: /usr/.."},
      {"/usr", "Path is forbidden: /usr"},
      // Other spellings of the same folder are the same folder.
      {"/usr/", "Path is forbidden: /usr/"},
      {"//usr", "Path is forbidden: //usr"},
      {"/usr/.", "Path is forbidden: /usr/."},
      {"/./usr//", "Path is forbidden: /./usr//"},
      {"/", "Path is forbidden: /"},
      {"//", "Path is forbidden: //"},
      {"/.", "Path is forbidden: /."},
      {"/home/", "Path is forbidden: /home/"},
      // Letter case counts on Linux, and what lies inside a protected root is not protected.
      {"/USR", nullptr},
      {"/Home", nullptr},
      {"/usr/lib/cache", nullptr},
      {"/home/u/.cache", nullptr},
      {"/tmp/a.b/c.", nullptr},
  };
  for (const Case& c : cases) {
    const auto refusal = path_refusal(fs::path(c.path));
    if (c.refusal) {
      EXPECT_EQ(refusal, std::optional<std::string>(c.refusal)) << c.path;
    } else {
      EXPECT_EQ(refusal, std::nullopt) << c.path;
    }
  }
}

TEST(PathRefusal, EveryProtectedRootIsRefused) {
  for (std::string_view root : PROTECTED_ROOTS) {
    const auto refusal = path_refusal(fs::path(root));
    ASSERT_TRUE(refusal) << root;
    // The Windows forms are not absolute here, so the first check refuses them.
    const char* expected = root.front() == '/' ? "Path is forbidden: " : "Path is not absolute: ";
    EXPECT_EQ(*refusal, expected + std::string(root));
  }
}

TEST(PathRefusal, MessageCarriesInvalidBytesReplaced) {
  EXPECT_EQ(path_refusal(fs::path("/x/\xFF/..")), "Path contains traversal: /x/\xEF\xBF\xBD/..");
  EXPECT_EQ(path_refusal(fs::path("rel\xFF")), "Path is not absolute: rel\xEF\xBF\xBD");
  EXPECT_EQ(path_refusal(fs::path("/x/\xFF")), std::nullopt);
}

}  // namespace
}  // namespace kestrum
