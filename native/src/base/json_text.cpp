#include "base/json_text.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace kestrum::detail {
namespace {

// "line 2, column 5" for the byte at `offset`: lines and columns count from 1, columns in bytes,
// as in the reader's own errors.
std::string position_text(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, offset);
  const std::size_t line =
      1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t line_start = before.rfind('\n');
  const std::size_t column =
      line_start == std::string_view::npos ? offset + 1 : offset - line_start;
  return fmt::format("line {}, column {}", line, column);
}

}  // namespace

std::optional<std::string> json_shape_error(std::string_view text) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\0') {
      return fmt::format(
          "parse error at {}: unexpected NUL byte; JSON allows U+0000 only escaped as \\u0000 "
          "inside a string",
          position_text(text, i));
    }
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) {
        return fmt::format("parse error at {}: arrays and objects nest deeper than {} levels",
                           position_text(text, i), kMaxJsonDepth);
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return std::nullopt;
}

}  // namespace kestrum::detail

namespace kestrum {
namespace {

// `indent` -1 is the compact form. Not escaping beyond ASCII keeps texts as short and as readable
// as they were given.
template <class Json>
std::string written(const Json& value, int indent) {
  return value.dump(indent, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
}

}  // namespace

std::string compact_json_text(const nlohmann::json& value) {
  return written(value, -1);
}

std::string compact_json_text(const nlohmann::ordered_json& value) {
  return written(value, -1);
}

std::string pretty_json_text(const nlohmann::json& value) {
  return written(value, 2);
}

std::string pretty_json_text(const nlohmann::ordered_json& value) {
  return written(value, 2);
}

}  // namespace kestrum
