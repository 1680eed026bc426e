// Readers that turn a generic JSON value back into a list of locations.
//
// A location is read from an object (members in the value's own, sorted, order) or from an array
// (fields by position). The first value that does not read ends the whole read with its text.
#include <array>
#include <functional>

#include <fmt/format.h>

#include "base/json_value_text.hpp"
#include "model/location.hpp"

namespace kestrum {
namespace {

using Json = nlohmann::json;

using ReadStatus = Status<>;

// Writes `out` only when the value is a string; any other type, null included, gives the
// invalid-type text for "a string".
ReadStatus read_text(const Json& value, std::string& out) {
  if (!value.is_string()) return Err(invalid_type_text(value, "a string"));
  out = value.get<std::string>();
  return Ok{};
}

// The string becomes the path as it is: nothing is made absolute or looked up on disk.
ReadStatus read_path(const Json& value, std::filesystem::path& out) {
  if (!value.is_string()) return Err(invalid_type_text(value, "path string"));
  out = std::filesystem::path(value.get<std::string>());
  return Ok{};
}

// Accepts both kinds of integer the library keeps. A signed one is taken only when it is zero or
// more, so -1 gives "invalid value: integer `-1`, expected u64". Floats, even 3.0, fail the type
// check.
ReadStatus read_u64(const Json& value, std::uint64_t& out) {
  if (value.is_number_unsigned()) {
    out = value.get<std::uint64_t>();
    return Ok{};
  }
  if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    if (n < 0) return Err(fmt::format("invalid value: integer `{}`, expected u64", n));
    out = static_cast<std::uint64_t>(n);
    return Ok{};
  }
  return Err(invalid_type_text(value, "u64"));
}

// Only a JSON boolean counts; 0 and 1 give the invalid-type error.
ReadStatus read_bool(const Json& value, bool& out) {
  if (!value.is_boolean()) return Err(invalid_type_text(value, "a boolean"));
  out = value.get<bool>();
  return Ok{};
}

// Clears `out` first, so a non-string element returns its error with the strings before it already
// in `out`; inside read_optional the list is a temporary, so that partial list is dropped.
ReadStatus read_text_list(const Json& value, std::vector<std::string>& out) {
  if (!value.is_array()) return Err(invalid_type_text(value, "a sequence"));
  out.clear();
  out.reserve(value.size());
  for (const Json& element : value) {
    if (!element.is_string()) return Err(invalid_type_text(element, "a string"));
    out.push_back(element.get<std::string>());
  }
  return Ok{};
}

// Null means absent and resets `out`. Anything else is read into a fresh T and moved in only when
// `read` succeeds, so a failed read leaves `out` untouched.
template <class T, class Reader>
ReadStatus read_optional(const Json& value, std::optional<T>& out, Reader read) {
  if (value.is_null()) {
    out.reset();
    return Ok{};
  }
  T inner{};
  auto status = read(value, inner);
  if (!status) return status;
  out = std::move(inner);
  return Ok{};
}

// Names are matched exactly and case-sensitively, so "low" is an unknown variant.
ReadStatus risk_from_name(const std::string& name, RiskLevel& out) {
  if (name == "LOW") {
    out = RiskLevel::Low;
  } else if (name == "MEDIUM") {
    out = RiskLevel::Medium;
  } else if (name == "HIGH") {
    out = RiskLevel::High;
  } else {
    return Err(fmt::format("unknown variant `{}`, expected one of `LOW`, `MEDIUM`, `HIGH`", name));
  }
  return Ok{};
}

// A risk is its name as a string, or an object of one member whose key is the name and whose
// value is null.
ReadStatus read_risk(const Json& value, RiskLevel& out) {
  if (value.is_string()) return risk_from_name(value.get_ref<const std::string&>(), out);
  if (value.is_object()) {
    if (value.size() != 1)
      return Err(std::string("invalid value: map, expected map with a single key"));
    // With exactly one member, begin() is that member.
    const auto member = value.items().begin();
    // The name is checked before the value, so {"BAD": 1} reports the unknown variant, not the
    // non-null value.
    auto status = risk_from_name(member.key(), out);
    if (!status) return status;
    if (!member.value().is_null()) return Err(invalid_type_text(member.value(), "unit"));
    return Ok{};
  }
  return Err(invalid_type_text(value, "string or map"));
}

// The seventeen fields in declaration order, each with its key and how its value is read.
struct Field {
  std::string_view key;
  // Parses one JSON value into its member of the location and returns that reader's status
  // unchanged.
  std::function<ReadStatus(const Json&, CacheLocation&)> read;
  bool has_default;  // may be left out of an array form that ends early
  bool required;     // must be present in an object form
};

// Built once, on the first call, as a function-local static. Positions in this table are the
// positions of the array form and the indexes of `seen` in location_from_object.
const std::array<Field, 17>& fields() {
  static const std::array<Field, 17> table = {{
      {"path", [](const Json& v, CacheLocation& l) { return read_path(v, l.path); }, false, true},
      {"name", [](const Json& v, CacheLocation& l) { return read_text(v, l.name); }, false, true},
      {"risk", [](const Json& v, CacheLocation& l) { return read_risk(v, l.risk); }, false, true},
      {"description", [](const Json& v, CacheLocation& l) { return read_text(v, l.description); },
       false, true},
      {"size", [](const Json& v, CacheLocation& l) { return read_u64(v, l.size); }, true, false},
      {"exists", [](const Json& v, CacheLocation& l) { return read_bool(v, l.exists); }, true,
       false},
      {"platforms",
       [](const Json& v, CacheLocation& l) {
         return read_optional(v, l.platforms, read_text_list);
       },
       false, false},
      {"requiresElevation",
       [](const Json& v, CacheLocation& l) { return read_bool(v, l.requiresElevation); }, true,
       false},
      {"preserveRoot", [](const Json& v, CacheLocation& l) { return read_bool(v, l.preserveRoot); },
       true, false},
      {"pattern",
       [](const Json& v, CacheLocation& l) { return read_optional(v, l.pattern, read_text); },
       false, false},
      {"globPattern", [](const Json& v, CacheLocation& l) { return read_bool(v, l.globPattern); },
       true, false},
      {"canRegenerate",
       [](const Json& v, CacheLocation& l) { return read_optional(v, l.canRegenerate, read_text); },
       false, false},
      {"indicators",
       [](const Json& v, CacheLocation& l) {
         return read_optional(v, l.indicators, read_text_list);
       },
       false, false},
      {"projectRoot",
       [](const Json& v, CacheLocation& l) { return read_optional(v, l.projectRoot, read_text); },
       false, false},
      {"category", [](const Json& v, CacheLocation& l) { return read_text(v, l.category); }, false,
       true},
      {"managedStrategy",
       [](const Json& v, CacheLocation& l) {
         return read_optional(v, l.managedStrategy, read_text);
       },
       false, false},
      {"managedOptionId",
       [](const Json& v, CacheLocation& l) {
         return read_optional(v, l.managedOptionId, read_text);
       },
       false, false},
  }};
  return table;
}

// Each member is matched to the field with the same key, and keys that no field has are skipped.
// Fields never seen keep the value CacheLocation is constructed with.
Result<CacheLocation> location_from_object(const Json& object) {
  CacheLocation location;
  std::array<bool, 17> seen{};
  // The generic value iterates its members in ascending key order.
  for (const auto& [key, value] : object.items()) {
    for (std::size_t i = 0; i < fields().size(); ++i) {
      if (fields()[i].key != key) continue;
      // The first field that fails ends the read with its error. Members come in key order, so
      // {"exists": 1, "size": -1} reports the exists error.
      auto status = fields()[i].read(value, location);
      if (!status) return Err(status.error());
      // Marked only after a successful read.
      seen[i] = true;
      break;
    }
  }
  // Required fields are checked in table order once all members are read, so an object lacking
  // both path and name reports the missing path.
  for (std::size_t i = 0; i < fields().size(); ++i) {
    if (fields()[i].required && !seen[i]) {
      return Err(fmt::format("missing field `{}`", fields()[i].key));
    }
  }
  return location;
}

// Element i feeds field i. Once the array runs out, each remaining field must have a default, or
// the read fails with the length error.
Result<CacheLocation> location_from_array(const Json& array) {
  CacheLocation location;
  for (std::size_t i = 0; i < fields().size(); ++i) {
    if (i >= array.size()) {
      if (fields()[i].has_default) continue;
      return Err(
          fmt::format("invalid length {}, expected struct CacheLocation with 17 elements", i));
    }
    auto status = fields()[i].read(array[i], location);
    if (!status) return Err(status.error());
  }
  // Extra elements are checked only after all 17 fields have read, so a bad value within the first
  // 17 is reported before the length.
  if (array.size() > fields().size()) {
    return Err(fmt::format("invalid length {}, expected fewer elements in array", array.size()));
  }
  return location;
}

// The top value must be an array. Each element is read as the object or the array form, and any
// other type, null included, fails with the invalid-type text.
Result<std::vector<CacheLocation>> locations_from(const Json& value) {
  if (!value.is_array()) return Err(invalid_type_text(value, "a sequence"));
  std::vector<CacheLocation> locations;
  locations.reserve(value.size());
  for (const Json& element : value) {
    Result<CacheLocation> location =
        element.is_object() ? location_from_object(element)
        : element.is_array()
            ? location_from_array(element)
            : Result<CacheLocation>(Err(invalid_type_text(element, "struct CacheLocation")));
    // The first element that fails ends the whole read, and the locations read before it are
    // dropped.
    if (!location) return Err(std::move(location).error());
    locations.push_back(std::move(*location));
  }
  return locations;
}

}  // namespace

// Takes the value over; afterwards the caller's value is moved from.
Result<std::vector<CacheLocation>> cache_locations_from_value(nlohmann::json&& value) {
  // The value is ours from here on; reading it in place keeps one code path for both readers.
  const nlohmann::json owned = std::move(value);
  return locations_from(owned);
}

// Reads the caller's value in place without changing it.
Result<std::vector<CacheLocation>> cache_locations_from_value_ref(const nlohmann::json& value) {
  return locations_from(value);
}

}  // namespace kestrum
