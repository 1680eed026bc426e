/*
 * Reads a command's arguments out of the call's JSON object, one typed accessor per kind of value.
 * Every accessor starts with `find`, which gives null both when the key is absent and when the
 * arguments are no object at all, so either case is reported as a missing argument. A value of the
 * wrong kind gives an `invalid` text that names the command, the key and the expected type. List
 * elements are checked by `read_text_list`, and channel and location values are converted by the
 * call and the location model, with their errors wrapped the same way.
 */
#include "commands/args.hpp"

#include <limits>

#include <fmt/format.h>

#include "base/json_value_text.hpp"

namespace kestrum {

const nlohmann::json* Args::find(std::string_view key) const {
  const nlohmann::json& args = call_.args();
  // A non-object argument value (an array, null) makes every key count as missing rather than
  // failing in a way of its own.
  if (!args.is_object()) return nullptr;
  const auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

std::string Args::missing(std::string_view key) const {
  return fmt::format("command `{}`: argument `{}` is missing", call_.command(), key);
}

std::string Args::invalid(std::string_view key, std::string_view detail) const {
  return fmt::format("command `{}`: argument `{}` is invalid: {}", call_.command(), key, detail);
}

Result<nlohmann::json> Args::value(std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (!value) return Err(missing(key));
  return *value;
}

Result<std::string> Args::text(std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (!value) return Err(missing(key));
  if (!value->is_string()) return Err(invalid(key, invalid_type_text(*value, "a string")));
  return value->get<std::string>();
}

Result<bool> Args::boolean(std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (!value) return Err(missing(key));
  if (!value->is_boolean()) return Err(invalid(key, invalid_type_text(*value, "a boolean")));
  return value->get<bool>();
}

Result<std::uint32_t> Args::u32(std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (!value) return Err(missing(key));
  // Both branches are needed: a non-negative literal is held as unsigned, while a negative one is
  // held as signed and must be range-checked from below. A float such as 3.0 passes neither test
  // and falls through to the type error.
  if (value->is_number_unsigned() || value->is_number_integer()) {
    // For example, -1 and 4294967296 fail the range check, while 4294967295 passes.
    const bool in_range =
        value->is_number_unsigned()
            ? value->get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()
            : value->get<std::int64_t>() >= 0 &&
                  value->get<std::int64_t>() <= std::numeric_limits<std::uint32_t>::max();
    if (!in_range) {
      return Err(invalid(
          key, fmt::format("invalid value: {}, expected u32", describe_json_value(*value))));
    }
    // Reading a non-negative signed value as uint64 gives the same number, so one conversion
    // serves both branches.
    return static_cast<std::uint32_t>(value->get<std::uint64_t>());
  }
  return Err(invalid(key, invalid_type_text(*value, "u32")));
}

namespace {

Result<std::vector<std::string>> read_text_list(const nlohmann::json& value) {
  if (!value.is_array()) return Err(invalid_type_text(value, "a sequence"));
  std::vector<std::string> texts;
  texts.reserve(value.size());
  for (const nlohmann::json& element : value) {
    // A single non-string element fails the whole list; the text names the element's type but not
    // its position.
    if (!element.is_string()) return Err(invalid_type_text(element, "a string"));
    texts.push_back(element.get<std::string>());
  }
  return texts;
}

}  // namespace

Result<std::vector<std::string>> Args::text_list(std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (!value) return Err(missing(key));
  auto texts = read_text_list(*value);
  if (!texts) return Err(invalid(key, texts.error()));
  return texts;
}

Result<std::optional<std::vector<std::string>>> Args::optional_text_list(
    std::string_view key) const {
  const nlohmann::json* value = find(key);
  // Null counts as absent, but any other value that is not an array is still an error.
  if (!value || value->is_null()) return std::optional<std::vector<std::string>>();
  auto texts = read_text_list(*value);
  if (!texts) return Err(invalid(key, texts.error()));
  return std::optional<std::vector<std::string>>(std::move(*texts));
}

Result<std::shared_ptr<Channel>> Args::channel(std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (!value) return Err(missing(key));
  auto channel = call_.open_channel(*value);
  if (!channel) return Err(invalid(key, channel.error()));
  return channel;
}

Result<std::vector<CacheLocation>> Args::locations(std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (!value) return Err(missing(key));
  auto locations = cache_locations_from_value_ref(*value);
  if (!locations) return Err(invalid(key, locations.error()));
  return locations;
}

std::string unknown_command_text(std::string_view command) {
  return fmt::format("unknown command `{}`", command);
}

}  // namespace kestrum
