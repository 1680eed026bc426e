#include "base/json_text.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace kestrum::detail {

std::optional<std::string> json_nul_byte_error(std::string_view text) {
  const std::size_t nul = text.find('\0');
  if (nul == std::string_view::npos) return std::nullopt;
  // Lines and columns count from 1, columns in bytes, as in the reader's own errors.
  const std::string_view before = text.substr(0, nul);
  const std::size_t line =
      1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t line_start = before.rfind('\n');
  const std::size_t column = line_start == std::string_view::npos ? nul + 1 : nul - line_start;
  return fmt::format(
      "parse error at line {}, column {}: unexpected NUL byte; JSON allows U+0000 only escaped "
      "as \\u0000 inside a string",
      line, column);
}

}  // namespace kestrum::detail
