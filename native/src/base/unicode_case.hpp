// The full Unicode upper-case mapping (a character may become several, as "ß" becomes "SS").
#pragma once

#include <string>
#include <string_view>

namespace kestrum {

// Appends the full upper-case mapping of `c` to `out` as UTF-8.
void append_upper_full(std::string& out, char32_t c);

// `text` (valid UTF-8) with every character replaced by its full upper-case mapping.
std::string to_upper_full(std::string_view text);

}  // namespace kestrum
