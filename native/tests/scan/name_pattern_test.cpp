/*
 * Tests NamePattern, which matches one name against a glob pattern: each Case pairs a pattern and
 * a name with the expected answer, and expect_cases builds a fresh NamePattern for each and
 * compares matches(). The groups fix the rules one at a time: literals, "?" and "*" that never
 * cross "/" or "\", byte-wise handling of UTF-8, bracket sets, brace groups, escapes and a leading
 * "!" that negates, and unreadable patterns that match only their own text. The last test checks
 * that long and deeply nested patterns still give the right answer.
 */
#include "scan/name_pattern.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestrum {
namespace {

struct Case {
  std::string pattern;
  std::string name;
  bool matches;
};

// The failure message puts both strings in quotes so an empty pattern or name stays visible.
void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(NamePattern(c.pattern).matches(c.name), c.matches)
        << "pattern \"" << c.pattern << "\" name \"" << c.name << "\"";
  }
}

TEST(NamePattern, LiteralsCoverTheWholeNameCaseSensitively) {
  expect_cases({
      {"node_modules", "node_modules", true},
      {"node_modules", "Node_modules", false},
      {"node_modules", "node_modules2", false},
      {"node_modules", "xnode_modules", false},
      {"", "", true},
      {"", "a", false},
  });
}

// "*" matches the empty name and "**" behaves just like "*". The last case has no match, since the
// name holds no "b", and makes the matcher try many ways to place eight stars across 200 letters.
TEST(NamePattern, QuestionMarkAndStarsStopAtSeparators) {
  expect_cases({
      {"?", "a", true},
      {"?", "", false},
      {"?", "ab", false},
      {"?", "/", false},
      {"?", "\\", false},
      {"a?c", "abc", true},
      {"*", "", true},
      {"*", "anything at all", true},
      {"*", "a/b", false},
      {"*", "a\\b", false},
      {"**", "deep", true},
      {"**", "a/b", false},
      {"cmake-build-*", "cmake-build-debug", true},
      {"cmake-build-*", "cmake-build-", true},
      {"cmake-build-*", "cmake-build", false},
      {"*.egg-info", "pkg.egg-info", true},
      {"*.egg-info", "pkg.egg-info.bak", false},
      {"*a*b*c", "xaybzc", true},
      {"*a*b*c", "xaybzcb", false},
      {"a*a*a*a*a*a*a*a*b", std::string(200, 'a'), false},
  });
}

// "[é]" fails on "é" because the set's members are single bytes, one of which can match only one
// of the name's two bytes.
TEST(NamePattern, NonAsciiCharactersAreSeveralBytes) {
  // "é" is two bytes in UTF-8: one "?" matches only one of them.
  expect_cases({
      {"caf?", "café", false},
      {"caf??", "café", true},
      {"caf*", "café", true},
      {"café", "café", true},
      {"[é]", "é", false},
  });
}

// A "]" right after "[" or "[!" is a member, not the end; "-" is literal at either end or when
// escaped, so "[a\\-z]" holds only a, - and z; "\\t" in a set is a tab; a reversed range such as
// z-a matches nothing.
TEST(NamePattern, Sets) {
  expect_cases({
      {"[abc]", "b", true},   {"[abc]", "d", false},   {"[abc]", "ab", false},
      {"[a-c]x", "bx", true}, {"[a-c]x", "dx", false}, {"[0-9a-f]", "e", true},
      {"[!a-c]", "d", true},  {"[!a-c]", "b", false},  {"[^a-c]", "d", true},
      {"[^a-c]", "a", false}, {"[]]", "]", true},      {"[!]]", "]", false},
      {"[!]]", "x", true},    {"[a-]", "-", true},     {"[-a]", "-", true},
      {"[\\]]", "]", true},   {"[\\-]", "-", true},    {"[a\\-z]", "b", false},
      {"[\\t]", "\t", true},  {"[z-a]", "m", false},   {"v[0-9].[0-9]", "v1.2", true},
  });
}

// Each alternative must cover its whole part of the name, so "{a,b}" never matches "ab"; the empty
// alternative in "x{,y}" lets the group match nothing; alternatives may nest and may hold
// wildcards.
TEST(NamePattern, GroupsAndNesting) {
  expect_cases({
      {"{a,b}", "a", true},
      {"{a,b}", "b", true},
      {"{a,b}", "c", false},
      {"{a,b}", "ab", false},
      {"x{,y}", "x", true},
      {"x{,y}", "xy", true},
      {"{build,dist}-*", "dist-old", true},
      {"{build,dist}-*", "out-old", false},
      {"{a,{b,c}d}", "cd", true},
      {"{a,{b,c}d}", "c", false},
      {"{a{1,2},b}x", "a2x", true},
      {"{a{1,2},b}x", "bx", true},
      {"{a{1,2},b}x", "ax", false},
      {"{*.log,tmp?}", "run.log", true},
      {"{*.log,tmp?}", "tmp1", true},
      {"{*.log,tmp?}", "tmp12", false},
      {"{{{{{{a}}}}}}", "a", true},
      {"a,b", "a,b", true},  // commas and braces outside a group are plain
      {"a}", "a}", true},
  });
}

// A backslash before b, n, r or t gives that control character, and before any other character
// gives the character itself, as "a\\x" matching "ax". Only a leading "!" negates and each one
// flips again, so "!!a" behaves as "a" and "!" alone is the negation of the empty pattern.
TEST(NamePattern, EscapesAndNegation) {
  expect_cases({
      {"\\*", "*", true},     {"\\*", "a", false},          {"\\?", "?", true},
      {"\\[a]", "[a]", true}, {"\\{a,b}", "{a,b}", true},   {"a\\b", "a\b", true},
      {"a\\n", "a\n", true},  {"a\\r", "a\r", true},        {"a\\t", "a\t", true},
      {"a\\x", "ax", true},   {"\\!a", "!a", true},         {"!a", "b", true},
      {"!a", "a", false},     {"!*.log", "run.log", false}, {"!*.log", "run.txt", true},
      {"!!a", "a", true},     {"!!a", "b", false},          {"!", "", false},
      {"!", "x", true},       {"a!", "a!", true},
  });
}

// An unclosed set or group, or a trailing backslash, turns the whole pattern into literal text,
// including any "*" and any leading "!".
TEST(NamePattern, UnreadablePatternsMatchTheirOwnTextOnly) {
  expect_cases({
      {"[abc", "[abc", true},
      {"[abc", "a", false},
      {"{a,b", "{a,b", true},
      {"{a,b", "a", false},
      {"x{a,{b}", "x{a,{b}", true},
      {"trailing\\", "trailing\\", true},
      {"trailing\\", "trailing", false},
      {"[a\\", "[a\\", true},
      {"!{a", "b", false},  // the leading "!" is part of the text, not a negation
      {"!{a", "!{a", true},
      {"*[", "*[", true},
      {"*[", "x[", false},
  });
}

// 300 groups of two choices match a 300-letter name made of "a"; changing the last letter to "c"
// leaves no match.
TEST(NamePattern, LongPatternsAndNamesStayCorrect) {
  std::string pattern;
  for (int i = 0; i < 300; ++i)
    pattern += "{a,b}";
  std::string name(300, 'a');
  EXPECT_TRUE(NamePattern(pattern).matches(name));
  name.back() = 'c';
  EXPECT_FALSE(NamePattern(pattern).matches(name));
  // 2000 levels of nested braces around one letter must still match that letter.
  std::string deep(2000, '{');
  deep += "x";
  deep += std::string(2000, '}');
  EXPECT_TRUE(NamePattern(deep).matches("x"));
}

}  // namespace
}  // namespace kestrum
