// Name patterns, the glob syntax that global rules and the project search match single names
// with. A pattern covers the whole name; it works on the bytes of the name and is case-sensitive
// (a character outside ASCII is several bytes, so "?" or a set matches one of them).
//
//   ?        one byte other than "/" and "\"
//   *, **    any run of bytes without "/" or "\", the empty run included
//   [...]    one byte of the set: single bytes and ranges "a-z"; "!" or "^" first negates it;
//            "]" first stands for itself; "\" escapes
//   {a,b}    any one of the alternatives, each a pattern of its own; groups nest
//   \c       the character c itself; \b \n \r \t are backspace, line feed, carriage return, tab
//   !p       leading "!": the names that p does not match; each further "!" negates again
//
// A pattern that cannot be read (an unclosed "[" or "{", a trailing lone "\") matches only the
// name that equals its whole text. Matching runs the pattern as a state machine over the name's
// bytes, so it takes time proportional to name and pattern length, whatever the pattern.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrum {

class NamePattern {
 public:
  explicit NamePattern(std::string_view pattern);

  bool matches(std::string_view name) const;

 private:
  struct State {
    enum class Kind : std::uint8_t { Byte, AnyByte, Set, Star, Split, Jump, Accept };
    Kind kind = Kind::Accept;
    unsigned char byte = 0;
    std::uint32_t target = 0;                 // Jump: where to go; Set: which set
    std::vector<std::uint32_t> alternatives;  // Split: where each alternative starts
  };

  bool compile(std::string_view pattern);
  bool run(std::string_view name) const;

  bool negated_ = false;
  bool literal_ = false;  // the pattern is a plain text, kept in text_
  std::string text_;
  std::vector<State> states_;
  std::vector<std::bitset<256>> sets_;
};

}  // namespace kestrum
