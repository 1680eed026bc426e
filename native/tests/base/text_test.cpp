/*
 * Tests the text helpers: UTF-8 validation and its error wording, lossy replacement, quoting for
 * logs, one-line escaping, control-character detection, Unicode white space and full upper-casing.
 * Each table pairs raw bytes with the exact text expected, so a change in wording or escaping
 * fails here.
 */
#include "base/text.hpp"

#include <gtest/gtest.h>

#include "base/unicode_case.hpp"

namespace kestrum {
namespace {

TEST(Utf8, ErrorDescriptions) {
  struct Case {
    std::string bytes;
    std::string description;  // empty: valid
  };
  // The byte count covers a started sequence up to where it breaks: "\xe2\x82x" reports 2 bytes
  // because 'x' ends it. A sequence cut off by the end of input is "incomplete" instead. Overlong,
  // surrogate and out-of-range forms are refused at their first byte, so they report 1.
  const Case cases[] = {
      {"plain", ""},
      {"caf\xc3\xa9", ""},
      {"\xf0\x9f\x98\x80", ""},
      {"abc\xff", "invalid utf-8 sequence of 1 bytes from index 3"},
      {"abc\xc3", "incomplete utf-8 byte sequence from index 3"},
      {"ab\xe2\x82", "incomplete utf-8 byte sequence from index 2"},
      {"\xe2\x82x", "invalid utf-8 sequence of 2 bytes from index 0"},
      {"\xf0\x9f\x98x", "invalid utf-8 sequence of 3 bytes from index 0"},
      {"\xc0\xaf", "invalid utf-8 sequence of 1 bytes from index 0"},          // overlong
      {"\xed\xa0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},      // surrogate
      {"\xf4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // above U+10FFFF
      {"ok\x80", "invalid utf-8 sequence of 1 bytes from index 2"},
  };
  for (const Case& c : cases) {
    auto error = find_utf8_error(c.bytes);
    if (c.description.empty()) {
      EXPECT_FALSE(error) << c.bytes;
    } else {
      ASSERT_TRUE(error) << c.description;
      EXPECT_EQ(describe_utf8_error(*error), c.description);
    }
  }
}

// A truncated sequence becomes a single U+FFFD, while "\xff\xfe" becomes two because each byte is
// its own invalid sequence.
TEST(Utf8, LossyReplacesEachInvalidSequenceOnce) {
  const std::string fffd = "\xef\xbf\xbd";
  EXPECT_EQ(utf8_lossy("abc"), "abc");
  EXPECT_EQ(utf8_lossy("a\xff"
                       "b"),
            "a" + fffd + "b");
  EXPECT_EQ(utf8_lossy("a\xe2\x82"
                       "b"),
            "a" + fffd + "b");
  EXPECT_EQ(utf8_lossy("\xff\xfe"), fffd + fffd);
  EXPECT_EQ(utf8_lossy("end\xf0\x9f\x98"), "end" + fffd);
  EXPECT_EQ(path_lossy_text(std::filesystem::path(std::string("/x/\x80y"))), "/x/" + fffd + "y");
  // path_text refuses a path that is not UTF-8, where path_lossy_text substitutes U+FFFD.
  EXPECT_FALSE(path_text(std::filesystem::path(std::string("/x/\x80y"))));
  EXPECT_EQ(*path_text("/x/é"), "/x/é");
}

TEST(QuoteText, EscapesLikeTheLogsAndErrorsShowThem) {
  EXPECT_EQ(quote_text("plain"), "\"plain\"");
  EXPECT_EQ(quote_text("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(quote_text("t\tr\rn\n"), "\"t\\tr\\rn\\n\"");
  EXPECT_EQ(quote_text(std::string("nul\0", 4)), "\"nul\\0\"");
  EXPECT_EQ(quote_text("\x1b[0m"), "\"\\u{1b}[0m\"");
  EXPECT_EQ(quote_text("caf\xc3\xa9 '"), "\"caf\xc3\xa9 '\"");
}

TEST(OneLineText, EscapesWhatWouldBreakTheLineAndKeepsTheRest) {
  struct Case {
    std::string text;
    std::string line;
  };
  // Quotes and backslashes are kept, so a literal "\n" survives as typed. C1 controls and the line
  // and paragraph separators are escaped, a zero-width space is kept, and invalid bytes become
  // U+FFFD.
  const Case cases[] = {
      {"plain \"quotes\" and \\n kept", "plain \"quotes\" and \\n kept"},
      {"a\nb\r\nc\td", "a\\nb\\r\\nc\\td"},
      {std::string("nul\0end", 7), "nul\\0end"},
      {"\x1b[2J\x07\x7f", "\\u{1b}[2J\\u{7}\\u{7f}"},
      {"next line \xc2\x85 csi \xc2\x9b", "next line \\u{85} csi \\u{9b}"},
      {"line \xe2\x80\xa8 paragraph \xe2\x80\xa9", "line \\u{2028} paragraph \\u{2029}"},
      {"caf\xc3\xa9 \xe2\x80\x8b kept", "caf\xc3\xa9 \xe2\x80\x8b kept"},
      {"bad \xff\xfe byte", "bad \xef\xbf\xbd\xef\xbf\xbd byte"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(one_line_text(c.text), c.line) << quote_text(c.text);
  }
}

// Controls are U+0000–U+001F, U+007F and U+0080–U+009F. U+2028 is not one, although one_line_text
// escapes it.
TEST(ControlCharacters, AreTheC0AndC1ControlsAndDelete) {
  for (const char32_t c : {U'\0', U'\n', U'\x1f', U'\x7f', U'\x80', U'\x9f'}) {
    EXPECT_TRUE(is_control_character(c)) << static_cast<unsigned>(c);
  }
  for (const char32_t c : {U' ', U'~', U'\xa0', U'\u2028', U'\u200b'}) {
    EXPECT_FALSE(is_control_character(c)) << static_cast<unsigned>(c);
  }
  // The text is decoded as UTF-8, so an encoded U+0085 counts. A percent-encoded "%0A" does not,
  // and neither does a lone invalid byte.
  EXPECT_TRUE(holds_control_character("https://example.org/\nSet-Cookie: x"));
  // The length 26 keeps the embedded NUL and the bytes after it.
  EXPECT_TRUE(holds_control_character(std::string("https://example.org/\0.evil", 26)));
  EXPECT_TRUE(holds_control_character("https://example.org/\xc2\x85"));
  EXPECT_FALSE(holds_control_character("https://example.org/caf\xc3\xa9?q=%0A"));
  EXPECT_FALSE(holds_control_character("invalid \xff is no control"));
}

// Besides ASCII spacing, no-break space, ideographic space and em space count as white space.
TEST(WhiteSpace, TrimAndSplitUseUnicodeWhiteSpace) {
  EXPECT_EQ(trim_unicode("  \t1.5GB\r\n"), "1.5GB");
  EXPECT_EQ(trim_unicode("\xc2\xa0x\xe3\x80\x80"), "x");  // no-break space, ideographic space
  EXPECT_EQ(trim_unicode(" \n "), "");
  EXPECT_EQ(split_unicode_white_space("  package  manager\xe2\x80\x83old "),
            (std::vector<std::string_view>{"package", "manager", "old"}));
  EXPECT_TRUE(split_unicode_white_space("   ").empty());
}

// Full mappings may lengthen text: "ß" becomes "SS", the "fi" ligature becomes "FI", and dotless
// "ı" becomes plain "I".
TEST(UpperCase, FullMapping) {
  EXPECT_EQ(to_upper_full("low"), "LOW");
  EXPECT_EQ(to_upper_full("h\xc4\xb1gh"), "HIGH");  // dotless i
  EXPECT_EQ(to_upper_full("stra\xc3\x9f"
                          "e"),
            "STRASSE");
  EXPECT_EQ(to_upper_full("\xef\xac\x81"), "FI");  // the ligature fi
  EXPECT_EQ(to_upper_full("\xc3\xa9t\xc3\xa9"), "\xc3\x89T\xc3\x89");
  EXPECT_EQ(to_upper_full("123 _x"), "123 _X");
}

}  // namespace
}  // namespace kestrum
