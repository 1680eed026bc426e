#include "base/json_text.hpp"

#include <gtest/gtest.h>

#include <string_view>

#include "platform/sized_thread.hpp"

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

// `depth` arrays, one inside the other, around `inner`.
std::string nested_arrays(std::size_t depth, std::string_view inner = "") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

// `depth` objects, each the member "a" of the one around it, around `inner`.
std::string nested_objects(std::size_t depth, std::string_view inner = "1") {
  std::string text;
  for (std::size_t level = 0; level < depth; ++level)
    text += R"({"a":)";
  return text + std::string(inner) + std::string(depth, '}');
}

std::string too_deep_error(std::string_view position) {
  return fmt::format("parse error at {}: arrays and objects nest deeper than {} levels", position,
                     kMaxJsonDepth);
}

TEST(ParseJsonText, ArraysAndObjectsNestAtMostTheLimit) {
  const std::size_t limit = kMaxJsonDepth;
  const std::string refused_at = "line 1, column " + std::to_string(limit + 1);
  struct Case {
    const char* what;
    std::string text;
    std::string error;  // empty: the text reads
  };
  const Case cases[] = {
      {"arrays at the limit", nested_arrays(limit, "1"), ""},
      {"objects at the limit", nested_objects(limit), ""},
      {"arrays one level deeper", nested_arrays(limit + 1), too_deep_error(refused_at)},
      {"objects one level deeper", nested_objects(limit + 1),
       too_deep_error("line 1, column " + std::to_string(5 * limit + 1))},
      {"a million levels", nested_arrays(1'000'000), too_deep_error(refused_at)},
      {"a million levels, never closed", std::string(1'000'000, '{'), too_deep_error(refused_at)},
      // Levels that close count no more: two values at the limit side by side.
      {"siblings at the limit",
       nested_arrays(1, nested_arrays(limit - 1) + "," + nested_arrays(limit - 1)), ""},
      {"brackets inside a text", nested_arrays(limit, "\"" + std::string(1000, '[') + "\""), ""},
      {"brackets after an escaped quotation mark",
       nested_arrays(limit, R"("\"[[[[)" + std::string(1000, '{') + "\""), ""},
      // The backslash is escaped, so the text ends at the quotation mark after it.
      {"brackets after an escaped backslash", "[\"\\\\\"," + nested_arrays(limit) + "]",
       too_deep_error("line 1, column " + std::to_string(6 + limit))},
      {"on a later line", "[\n\n  " + nested_arrays(limit) + "]",
       too_deep_error("line 3, column " + std::to_string(2 + limit))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto parsed = parse_json_text(c.text);
    auto ordered = parse_json_text<nlohmann::ordered_json>(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(parsed) << parsed.error();
      EXPECT_TRUE(ordered) << ordered.error();
    } else {
      ASSERT_FALSE(parsed);
      EXPECT_EQ(parsed.error(), c.error);
      ASSERT_FALSE(ordered);
      EXPECT_EQ(ordered.error(), c.error);
    }
  }
}

// What callers do with a value from outside (copy it into the other kind, compare, write it
// with indentation, drop it) recurses once per level: at the limit that must fit on a thread's
// stack with room to spare, in the sanitizer build too.
TEST(ParseJsonText, AValueAtTheLimitIsSafeToCopyCompareAndWriteOnASmallStack) {
  const std::string text = nested_objects(kMaxJsonDepth / 2, nested_arrays(kMaxJsonDepth / 2, "1"));
  auto parsed = parse_json_text(text);
  ASSERT_TRUE(parsed) << parsed.error();
  std::string written;
  bool same = false;
  ASSERT_TRUE(run_on_sized_thread(512 * 1024, [&] {
    const nlohmann::ordered_json copy(*parsed);
    same = copy == *parse_json_text<nlohmann::ordered_json>(text);
    written = pretty_json_text(copy);
  }));
  EXPECT_TRUE(same);
  EXPECT_EQ(written.front(), '{');
  EXPECT_EQ(*parse_json_text(written), *parsed);
}

// The two forms as every record has been written: compact on the wire and in the plugins'
// answers, indented by two spaces in the results file and the settings store. Members keep the
// value's own order (declaration order, or sorted in a generic value); text beyond ASCII stays as
// it is, only what JSON requires is escaped.
TEST(JsonTextWriters, WriteTheCompactAndThePrettyForm) {
  const std::string text =
      R"({"name":"Caf\u00e9 \"x\"\n\u001f","list":[1,-2.5,true,null],"empty":{},"none":[]})";
  const auto ordered = parse_json_text<nlohmann::ordered_json>(text);
  const auto sorted = parse_json_text(text);
  ASSERT_TRUE(ordered && sorted);

  EXPECT_EQ(compact_json_text(*ordered),
            "{\"name\":\"Café \\\"x\\\"\\n\\u001f\",\"list\":[1,-2.5,true,null],"
            "\"empty\":{},\"none\":[]}");
  EXPECT_EQ(compact_json_text(*sorted),
            "{\"empty\":{},\"list\":[1,-2.5,true,null],\"name\":\"Café \\\"x\\\"\\n\\u001f\","
            "\"none\":[]}");
  EXPECT_EQ(pretty_json_text(*ordered), R"({
  "name": "Café \"x\"\n\u001f",
  "list": [
    1,
    -2.5,
    true,
    null
  ],
  "empty": {},
  "none": []
})");
  EXPECT_EQ(pretty_json_text(*sorted), R"({
  "empty": {},
  "list": [
    1,
    -2.5,
    true,
    null
  ],
  "name": "Café \"x\"\n\u001f",
  "none": []
})");
  EXPECT_EQ(compact_json_text(nlohmann::json("plain")), R"("plain")");
  EXPECT_EQ(pretty_json_text(nlohmann::json(7)), "7");
}

// A path's name may hold any bytes: where the library's plain writer throws, each ill-formed
// sequence becomes U+FFFD, in a key as in a value, and the bytes around it stay as they were.
TEST(JsonTextWriters, ReplaceBytesThatAreNotUtf8InKeysAndValues) {
  const std::string kReplacement = "\xEF\xBF\xBD";
  struct Case {
    std::string text;
    std::string written;
  };
  const Case cases[] = {
      {"/home/me/\xff\xfe/x", "/home/me/" + kReplacement + kReplacement + "/x"},
      {"caf\xe9", "caf" + kReplacement},          // Latin-1, not UTF-8
      {"\xe2\x82", kReplacement},                 // cut short at the end
      {"\xe2\x82z", kReplacement + "z"},          // cut short before another character
      {"\xc0\xaf", kReplacement + kReplacement},  // an overlong "/"
      {"\xed\xa0\x80", kReplacement + kReplacement + kReplacement},  // a surrogate
      {"caf\xc3\xa9\xff", "caf\xc3\xa9" + kReplacement},  // valid "é", then a stray byte
  };
  for (const Case& c : cases) {
    const std::string quoted = '"' + c.written + '"';
    const nlohmann::json sorted = {{c.text, c.text}};
    const nlohmann::ordered_json ordered = {{c.text, nlohmann::ordered_json::array({c.text})}};
    EXPECT_EQ(compact_json_text(sorted), '{' + quoted + ':' + quoted + '}') << c.written;
    EXPECT_EQ(pretty_json_text(sorted), "{\n  " + quoted + ": " + quoted + "\n}") << c.written;
    EXPECT_EQ(compact_json_text(ordered), '{' + quoted + ":[" + quoted + "]}") << c.written;
    EXPECT_EQ(pretty_json_text(ordered), "{\n  " + quoted + ": [\n    " + quoted + "\n  ]\n}")
        << c.written;
    // What is written reads back, as the page and the next start read it.
    EXPECT_TRUE(parse_json_text(compact_json_text(sorted))) << c.written;
  }
}

}  // namespace
}  // namespace kestrum
