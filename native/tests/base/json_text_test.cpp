#include "base/json_text.hpp"

#include <gtest/gtest.h>

namespace kestrum {
namespace {

using namespace std::string_literals;
using nlohmann::json;

// nlohmann's own reader takes each of these for the value before the NUL byte.
TEST(ParseJsonText, ATextHoldingARawNulByteIsRefusedWhereverItStands) {
  struct Case {
    std::string text;
    std::string position;
  };
  const Case cases[] = {
      {R"({"cmd": "init_rules", "id": 7})"s + '\0' + "junk", "line 1, column 31"},
      {"{}\0"s, "line 1, column 3"},
      {"\0{}"s, "line 1, column 1"},
      {"[1,\n \0 2]"s, "line 2, column 2"},
      {"{\"a\":\n\"x\0y\"}"s, "line 2, column 3"},  // inside a string, where it must be escaped
  };
  for (const Case& c : cases) {
    auto parsed = parse_json_text(c.text);
    ASSERT_FALSE(parsed) << *parsed;
    EXPECT_EQ(parsed.error(), "parse error at " + c.position +
                                  ": unexpected NUL byte; JSON allows U+0000 only escaped as "
                                  "\\u0000 inside a string");
  }
}

TEST(ParseJsonText, ReadsEveryOtherTextAsTheReaderDoes) {
  auto escaped = parse_json_text(R"({"a":"x\u0000y"})");
  ASSERT_TRUE(escaped) << escaped.error();
  EXPECT_EQ((*escaped)["a"], "x\0y"s);

  auto trailing = parse_json_text("{} x");
  ASSERT_FALSE(trailing);
  EXPECT_EQ(trailing.error().rfind("parse error at line 1, column 4: syntax error", 0), 0u)
      << trailing.error();

  auto ordered = parse_json_text<nlohmann::ordered_json>(R"({"b":1,"a":2})");
  ASSERT_TRUE(ordered);
  EXPECT_EQ(ordered->dump(), R"({"b":1,"a":2})");
  EXPECT_FALSE(parse_json_text<nlohmann::ordered_json>("[]\0"s));
}

}  // namespace
}  // namespace kestrum
