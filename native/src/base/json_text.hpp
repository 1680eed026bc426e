// JSON texts in and out: the one reader of texts that come from outside, and the one pair of
// writers of every record that the programs turn into text (the wire, the plugins' answers, the
// results file, the settings store).
//
// Reading a whole JSON text that came from outside: a request line, a file, a child's output.
// Every such text is read through `parse_json_text` rather than by `json::parse`, which guards
// against neither of these:
//
// - A raw NUL byte. nlohmann's reader takes one outside a string for the end of its input,
//   whatever length it was handed, so "{}\0junk" reads as "{}" and the rest goes unseen. A NUL
//   byte belongs nowhere in a JSON text (in a string it is written \u0000), so it is refused.
// - Nesting without end. The reader keeps its own stack, but copying, comparing and writing a
//   value recurse once per level, so a text nested a million deep, once read, overflows the stack
//   of whatever touches it next. Arrays and objects may nest `kMaxJsonDepth` levels: nothing that
//   we read comes near it (a page request storing the project folders nests three, a results
//   file three), and a value that deep copies and writes within a small thread stack, even with
//   the sanitizer build's larger frames.
//
// A refused text gets an error worded as the reader words its own, with the place of the fault.
//
// Writing never fails on what a value holds. A text in it may hold bytes that are not UTF-8 (a
// path's name is any bytes but "/" and NUL), where nlohmann's plain `dump()` throws: the writers
// put U+FFFD in place of each ill-formed sequence instead, in keys and values alike, so a record
// is always written whole and reads back. Everything else is written as JSON asks and no more:
// characters beyond ASCII as their UTF-8 bytes; control characters, quotes and backslashes
// escaped.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/json_value_text.hpp"
#include "base/result.hpp"

namespace kestrum {

// How deep arrays and objects may nest in a text from outside: "[[1]]" nests two levels.
inline constexpr std::size_t kMaxJsonDepth = 128;

namespace detail {
// The parse error for the first NUL byte of `text`, or for the first bracket that opens a level
// beyond `kMaxJsonDepth`, whichever comes first; none when there is neither. For a text that is
// valid JSON the levels counted are exactly the value's, since brackets inside strings are
// skipped; in any other text a miscount does no harm, as the reader refuses it anyway.
std::optional<std::string> json_shape_error(std::string_view text);
}  // namespace detail

// The value of the whole text. The error is the reader's description of the failure, as
// `json_parse_error_text` gives it: "parse error at line 1, column 3: ...". `Json` is
// nlohmann::json or nlohmann::ordered_json.
template <class Json = nlohmann::json>
Result<Json> parse_json_text(std::string_view text) {
  if (auto error = detail::json_shape_error(text)) return Err(std::move(*error));
  try {
    return Json::parse(text);
  } catch (const nlohmann::json::exception& error) {
    return Err(json_parse_error_text(error));
  }
}

// The compact text of `value`: one line, no spaces ({"a":[1,2]}).
std::string compact_json_text(const nlohmann::json& value);
std::string compact_json_text(const nlohmann::ordered_json& value);

// The text of `value` indented by two spaces, a line for each member and element, as the files
// that people may read are written.
std::string pretty_json_text(const nlohmann::json& value);
std::string pretty_json_text(const nlohmann::ordered_json& value);

}  // namespace kestrum
