// Reading a whole JSON text that came from outside: a request line, a file, a child's output.
//
// nlohmann's reader takes a NUL byte outside a string for the end of its input, whatever length
// it was handed, so "{}\0junk" reads as "{}" and the rest goes unseen. A raw NUL byte belongs
// nowhere in a JSON text (in a string it is written \u0000), so such a text is refused here, and
// every text from outside is read through here rather than by `json::parse`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/json_value_text.hpp"
#include "base/result.hpp"

namespace kestrum {

namespace detail {
// The parse error for the first NUL byte of `text`, worded as the reader words its own; none when
// the text holds no NUL byte.
std::optional<std::string> json_nul_byte_error(std::string_view text);
}  // namespace detail

// The value of the whole text. The error is the reader's description of the failure, as
// `json_parse_error_text` gives it: "parse error at line 1, column 3: ...". `Json` is
// nlohmann::json or nlohmann::ordered_json.
template <class Json = nlohmann::json>
Result<Json> parse_json_text(std::string_view text) {
  if (auto error = detail::json_nul_byte_error(text)) return Err(std::move(*error));
  try {
    return Json::parse(text);
  } catch (const nlohmann::json::exception& error) {
    return Err(json_parse_error_text(error));
  }
}

}  // namespace kestrum
