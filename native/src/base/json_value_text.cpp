#include "base/json_value_text.hpp"

#include <charconv>
#include <cstdint>

#include <fmt/format.h>

#include "base/text.hpp"

namespace kestrum {

std::string describe_json_value(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
      return "null";
    case Type::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case Type::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    case Type::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Type::number_float: {
      // The shortest digits that read back to the number, in plain notation as it is written:
      // 0.000015, not 1.5e-05. Any double fits: at most 309 digits before the point, or 324 after.
      char buffer[400];
      const auto end = std::to_chars(buffer, buffer + sizeof buffer, value.get<double>(),
                                     std::chars_format::fixed)
                           .ptr;
      std::string number(buffer, end);
      // A float always shows as one, even without a fraction ("nan" and "inf" stay as they are).
      if (number.find_first_of(".n") == std::string::npos) number += ".0";
      return fmt::format("floating point `{}`", number);
    }
    case Type::string:
      return "string " + quote_text(value.get_ref<const std::string&>());
    case Type::array:
      return "sequence";
    case Type::object:
      return "map";
    default:
      return "byte array";
  }
}

std::string json_parse_error_text(const nlohmann::json::exception& error) {
  std::string text = error.what();
  // nlohmann's messages start with a tag such as "[json.exception.parse_error.101] ".
  if (!text.empty() && text.front() == '[') {
    const auto end = text.find("] ");
    if (end != std::string::npos) text.erase(0, end + 2);
  }
  return text;
}

std::string invalid_type_text(const nlohmann::json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_json_value(value), expected);
}

}  // namespace kestrum
