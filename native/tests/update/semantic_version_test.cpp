/*
 * Tests parse_semantic_version and compare_precedence against Semantic Versioning precedence. The
 * core parts compare as numbers, pre-release identifiers compare numerically or in ASCII order,
 * and build metadata is ignored. order parses both texts and folds the comparison into -1, 0 or 1.
 * Every case runs in both directions, so the comparison must be antisymmetric. Malformed texts
 * must all fail with one message that quotes the input.
 */
#include "update/semantic_version.hpp"

#include <gtest/gtest.h>

namespace kestrum::update {
namespace {

// Returns 99 when either text fails to parse. No case expects 99, so the case also fails its
// EXPECT_EQ, on top of the EXPECT_TRUE that already reported the text.
int order(const char* left, const char* right) {
  auto a = parse_semantic_version(left);
  auto b = parse_semantic_version(right);
  EXPECT_TRUE(a) << left;
  EXPECT_TRUE(b) << right;
  if (!a || !b) return 99;
  const auto result = compare_precedence(*a, *b);
  // compare_precedence may return any negative or positive value; only its sign is kept.
  return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

TEST(SemanticVersion, PrecedenceFollowsSemver) {
  struct Case {
    const char* left;
    const char* right;
    int expected;  // -1: left is lower, 0: same precedence, 1: left is higher
  };
  // Both huge pre-release numbers exceed 64 bits, yet they must still order as numbers. The last
  // case uses the largest 64-bit unsigned value as a major part, which must parse; one more is
  // refused in MalformedTextsAreErrors.
  const Case cases[] = {
      {"0.1.0", "0.1.0", 0},
      {"0.2.0", "0.1.0", 1},
      {"0.1.1", "0.1.0", 1},
      {"1.0.0", "0.99.99", 1},
      {"0.0.9", "0.1.0", -1},
      {"0.10.0", "0.9.0", 1},  // numbers, not text
      {"0.1.0-beta", "0.1.0", -1},
      {"0.1.0-rc.1", "0.1.0", -1},
      {"0.2.0-beta", "0.1.0", 1},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
      {"1.0.0-alpha.beta", "1.0.0-beta", -1},
      {"1.0.0-beta", "1.0.0-beta.2", -1},
      {"1.0.0-beta.2", "1.0.0-beta.11", -1},
      {"1.0.0-beta.11", "1.0.0-rc.1", -1},
      {"1.0.0-rc.1", "1.0.0", -1},
      {"1.0.0-2", "1.0.0-10", -1},
      {"1.0.0-99999999999999999999999", "1.0.0-100000000000000000000000", -1},
      {"1.0.0-Z", "1.0.0-a", -1},  // ASCII order
      {"0.1.0+build.5", "0.1.0", 0},
      {"0.1.0+a", "0.1.0+b", 0},
      {"0.1.0-rc.1+a", "0.1.0-rc.1", 0},
      {"18446744073709551615.0.0", "18446744073709551614.0.0", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(order(c.left, c.right), c.expected) << c.left << " vs " << c.right;
    EXPECT_EQ(order(c.right, c.left), -c.expected) << c.right << " vs " << c.left;
  }
}

TEST(SemanticVersion, ReadsItsParts) {
  auto version = parse_semantic_version("1.22.333-rc.1.x-y+build.9");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->major, 1u);
  EXPECT_EQ(version->minor, 22u);
  EXPECT_EQ(version->patch, 333u);
  // "x-y" is a single identifier, since a hyphen after the first one is part of the pre-release
  // text. The "+build.9" part is not kept in pre_release.
  EXPECT_EQ(version->pre_release, (std::vector<std::string>{"rc", "1", "x-y"}));
}

TEST(SemanticVersion, MalformedTextsAreErrors) {
  // Refused texts include missing or extra core parts, leading zeros in numeric parts, empty
  // identifiers, an empty part after '-' or '+', spaces, a 'v' prefix, characters such as '_' and
  // ' ', and a major part one past the 64-bit range.
  for (const char* text : {"",
                           "1",
                           "1.2",
                           "1.2.3.4",
                           "v1.2.3",
                           "01.2.3",
                           "1.02.3",
                           "1.2.03",
                           "1.2.3-",
                           "1.2.3+",
                           "1.2.3-01",
                           "1.2.3-a..b",
                           "1.2.3-a b",
                           "1.2.3+a_b",
                           " 1.2.3",
                           "1.2.3 ",
                           "1.-2.3",
                           "a.b.c",
                           "18446744073709551616.0.0",
                           "1.2.3-beta+",
                           "1..3"}) {
    auto version = parse_semantic_version(text);
    ASSERT_FALSE(version) << '"' << text << '"';
    EXPECT_EQ(version.error(), std::string("Not a semantic version: \"") + text + "\"");
  }
}

}  // namespace
}  // namespace kestrum::update
