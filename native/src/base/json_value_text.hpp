// How a JSON value is named in the texts of reading errors:
// "invalid type: integer `5`, expected a string".
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kestrum {

// "null", "boolean `true`", "integer `-1`", "floating point `1.0`", "string \"x\"", "sequence",
// "map".
std::string describe_json_value(const nlohmann::json& value);

// The reader's description of a parse failure, without the library's internal tag
// ("parse error at line 1, column 2: syntax error while parsing value - ...").
std::string json_parse_error_text(const nlohmann::json::exception& error);

// "invalid type: {the value described}, expected {expected}".
std::string invalid_type_text(const nlohmann::json& value, std::string_view expected);

}  // namespace kestrum
