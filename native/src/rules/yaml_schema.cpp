/*
 * Applies the YAML core schema to parsed nodes by hand, without regular expressions. `scalar_type`
 * decides a node's type with the recognisers `is_core_int` and `is_core_float`. `describe_value`
 * and `canonical_key` build on that type. `canonical_key` also turns numbers into values through
 * `std::from_chars`, so a key written in different forms gives the same string.
 */
#include "rules/yaml_schema.hpp"

#include <charconv>

#include <fmt/format.h>

#include "base/text.hpp"

namespace kestrum::yaml {
namespace {

bool all_of(std::string_view text, bool (*allowed)(char)) {
  // Empty text never matches, so a bare "0x", "+" or an exponent of "1e" is rejected.
  if (text.empty()) return false;
  for (char c : text) {
    if (!allowed(c)) return false;
  }
  return true;
}

bool is_decimal_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_octal_digit(char c) {
  return c >= '0' && c <= '7';
}
bool is_hex_digit(char c) {
  return is_decimal_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string_view without_sign(std::string_view word) {
  if (!word.empty() && (word.front() == '+' || word.front() == '-')) word.remove_prefix(1);
  return word;
}

// [-+]?[0-9]+ | 0o[0-7]+ | 0x[0-9a-fA-F]+
bool is_core_int(std::string_view word) {
  // The prefixes are lowercase and take no sign: "-0x1" falls through to the decimal check and
  // fails on the 'x'.
  if (word.starts_with("0o")) return all_of(word.substr(2), is_octal_digit);
  if (word.starts_with("0x")) return all_of(word.substr(2), is_hex_digit);
  return all_of(without_sign(word), is_decimal_digit);
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)? | [-+]?\.(inf|Inf|INF) | \.nan|\.NaN|\.NAN
bool is_core_float(std::string_view word) {
  if (word == ".nan" || word == ".NaN" || word == ".NAN") return true;
  std::string_view rest = without_sign(word);
  if (rest == ".inf" || rest == ".Inf" || rest == ".INF") return true;
  // Digits on both sides of the point are counted together, so "1." and ".5" pass but "." and "-."
  // do not.
  std::size_t i = 0;
  std::size_t digits = 0;
  while (i < rest.size() && is_decimal_digit(rest[i]))
    ++i, ++digits;
  if (i < rest.size() && rest[i] == '.') {
    ++i;
    while (i < rest.size() && is_decimal_digit(rest[i]))
      ++i, ++digits;
  }
  if (digits == 0) return false;
  // The exponent needs at least one digit after its optional sign, so "1e+" fails.
  if (i < rest.size() && (rest[i] == 'e' || rest[i] == 'E')) {
    std::string_view exponent = without_sign(rest.substr(i + 1));
    return all_of(exponent, is_decimal_digit);
  }
  // Any other trailing character rejects the word, as in "1.5x".
  return i == rest.size();
}

// The value of a core-schema integer with its sign, when its magnitude fits in 64 bits.
std::optional<std::pair<bool, std::uint64_t>> core_int_value(std::string_view word) {
  int base = 10;
  bool negative = false;
  std::string_view digits = word;
  if (word.starts_with("0o")) {
    base = 8;
    digits = word.substr(2);
  } else if (word.starts_with("0x")) {
    base = 16;
    digits = word.substr(2);
  } else {
    negative = word.starts_with('-');
    digits = without_sign(word);
  }
  std::uint64_t value = 0;
  // Only the sign is stripped because `from_chars` takes no '+'. A magnitude above 2^64-1 reports
  // out of range and yields nothing.
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  // "-0" counts as not negative, so it and "0" give the same key and `core_unsigned` accepts it as
  // 0.
  return std::pair{negative && value != 0, value};
}

}  // namespace

std::optional<bool> core_bool(std::string_view word) {
  if (word == "true" || word == "True" || word == "TRUE") return true;
  if (word == "false" || word == "False" || word == "FALSE") return false;
  return std::nullopt;
}

std::optional<std::uint64_t> core_unsigned(std::string_view word) {
  if (!is_core_int(word)) return std::nullopt;
  const auto value = core_int_value(word);
  if (!value || value->first) return std::nullopt;
  return value->second;
}

std::optional<ScalarType> scalar_type(const Node& node) {
  switch (node.kind) {
    case NodeKind::Null:
      return ScalarType::Null;
    case NodeKind::Scalar:
      // A quoted "42" stays a String, so it never shares a key with the plain 42.
      if (!node.plain) return ScalarType::String;
      if (core_bool(node.text)) return ScalarType::Bool;
      // "42" also matches the float form; testing Int first makes it an integer.
      if (is_core_int(node.text)) return ScalarType::Int;
      if (is_core_float(node.text)) return ScalarType::Float;
      return ScalarType::String;
    case NodeKind::Sequence:
    case NodeKind::Mapping:
      return std::nullopt;
  }
  return std::nullopt;
}

std::string describe_value(const Node& node) {
  if (node.kind == NodeKind::Sequence) return "sequence";
  if (node.kind == NodeKind::Mapping) return "mapping";
  // `scalar_type` returns a type for every Null and Scalar node, the only kinds left here.
  switch (*scalar_type(node)) {
    case ScalarType::Null:
      return "null";
    case ScalarType::Bool:
      return fmt::format("boolean `{}`", node.text);
    case ScalarType::Int:
      return fmt::format("integer `{}`", node.text);
    case ScalarType::Float:
      return fmt::format("floating point `{}`", node.text);
    case ScalarType::String:
      break;
  }
  return "string " + quote_text(node.text);
}

std::string canonical_key(const Node& node) {
  const auto type = scalar_type(node);
  if (!type) return "";  // collections never serve as keys here
  switch (*type) {
    case ScalarType::Null:
      return "null";
    case ScalarType::Bool:
      return *core_bool(node.text) ? "bool:true" : "bool:false";
    case ScalarType::Int:
      // "42", "+42", "0x2A" and "0o52" all give "int:42".
      if (const auto value = core_int_value(node.text)) {
        return fmt::format("int:{}{}", value->first ? "-" : "", value->second);
      }
      return "int:" + node.text;  // beyond 64 bits: compared as written
    case ScalarType::Float: {
      const std::string_view rest = without_sign(node.text);
      if (rest == ".nan" || rest == ".NaN" || rest == ".NAN") return "float:nan";
      const bool negative = node.text.starts_with('-');
      // After stripping the sign, a four-character word starting with ".i" or ".I" can only be an
      // infinity here; "-.Inf" gives "float:-inf".
      if (rest.starts_with('.') && rest.size() == 4 && (rest[1] == 'i' || rest[1] == 'I')) {
        return negative ? "float:-inf" : "float:inf";
      }
      const std::string_view number = node.text.starts_with('+') ? rest : node.text;
      double value = 0;
      const auto [end, error] =
          std::from_chars(number.data(), number.data() + number.size(), value);
      // A magnitude such as "1e999" is out of range for a double and is compared as written.
      if (error != std::errc() || end != number.data() + number.size()) return "float:" + node.text;
      // Equal doubles format alike, so "1.0", "1." and "10e-1" give one key, while the prefix
      // keeps them apart from "int:1".
      return fmt::format("float:{}", value);
    }
    case ScalarType::String:
      break;
  }
  return "str:" + node.text;
}

}  // namespace kestrum::yaml
