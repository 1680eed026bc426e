// The YAML core schema over the nodes of rules/yaml_document.hpp: which type a scalar has, how
// a value is named in a message, and when two mapping keys are the same key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rules/yaml_document.hpp"

namespace kestrum::yaml {

enum class ScalarType { Null, Bool, Int, Float, String };

// A null is Null; a quoted, block or tagged scalar is a String; a plain one is Bool for
// true/True/TRUE/false/False/FALSE, Int or Float for the core schema's number forms, and a
// String otherwise. Collections have no scalar type.
std::optional<ScalarType> scalar_type(const Node& node);

// The boolean of a plain word of the core schema.
std::optional<bool> core_bool(std::string_view word);

// The value of a plain core-schema integer ("42", "+7", "0x2A", "0o52"), when it is not
// negative and fits in 64 bits.
std::optional<std::uint64_t> core_unsigned(std::string_view word);

// How a message names a value: string "abc", integer `42`, floating point `2.0`,
// boolean `true`, null, sequence, mapping.
std::string describe_value(const Node& node);

// Equal for keys that are the same key of a mapping (1 and 0x1, null and ~; not 1 and "1").
std::string canonical_key(const Node& node);

}  // namespace kestrum::yaml
