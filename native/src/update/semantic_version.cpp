/*
 * Parses semantic-version text and orders versions by precedence. Parsing peels off the build
 * metadata after the first "+", then the pre-release after the first "-" of what remains, then
 * reads exactly three dot-separated numbers. Build metadata is validated and then dropped.
 * compare_precedence compares the three numbers, then whether a pre-release is present, then the
 * pre-release identifiers through compare_identifiers.
 */
#include "update/semantic_version.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <optional>

namespace kestrum::update {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
  // A hyphen may appear inside an identifier, so "1.2.3-rc-1" has the single pre-release
  // identifier "rc-1".
  return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), is_digit);
}

// A numeric part: digits only, no leading zero (except "0" itself), within 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  // "0" is accepted, while "00" and "01" are refused.
  if (text.empty() || !all_digits(text) || (text.size() > 1 && text.front() == '0')) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  // from_chars fails for values above 2^64 − 1, such as "18446744073709551616".
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Splits dot-separated identifiers; none may be empty or hold other characters.
std::optional<std::vector<std::string>> split_identifiers(std::string_view text) {
  std::vector<std::string> identifiers;
  while (true) {
    const auto dot = text.find('.');
    // An empty identifier is refused, so "a..b", ".a" and "a." all fail.
    const std::string_view identifier = text.substr(0, dot);
    if (identifier.empty() ||
        !std::all_of(identifier.begin(), identifier.end(), is_identifier_char)) {
      return std::nullopt;
    }
    identifiers.emplace_back(identifier);
    if (dot == std::string_view::npos) return identifiers;
    text.remove_prefix(dot + 1);
  }
}

std::strong_ordering compare_identifiers(const std::string& left, const std::string& right) {
  const bool left_numeric = all_digits(left);
  const bool right_numeric = all_digits(right);
  if (left_numeric && right_numeric) {
    // Without leading zeros, a longer number is a larger one; this holds past 64 bits too.
    if (left.size() != right.size()) return left.size() <=> right.size();
    // Two numbers of the same length without leading zeros compare the same way as text, for
    // example "10" < "99".
    return left.compare(right) <=> 0;
  }
  if (left_numeric != right_numeric) {
    return left_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  // Words compare byte by byte, so "Beta" comes before "alpha".
  return left.compare(right) <=> 0;
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  const auto refuse = [&] { return Err(fmt::format("Not a semantic version: \"{}\"", text)); };

  std::string_view rest = text;
  // The build metadata is cut off first because it may itself hold a "-": in "1.2.3-rc.1+build-7"
  // the pre-release is "rc.1" and not part of "build-7".
  const auto plus = rest.find('+');
  if (plus != std::string_view::npos) {
    if (!split_identifiers(rest.substr(plus + 1))) return refuse();
    rest = rest.substr(0, plus);
  }
  SemanticVersion version;
  const auto dash = rest.find('-');
  // The three numbers are digits only, so the first "-" left must begin the pre-release.
  if (dash != std::string_view::npos) {
    auto identifiers = split_identifiers(rest.substr(dash + 1));
    if (!identifiers) return refuse();
    for (const auto& identifier : *identifiers) {
      if (all_digits(identifier) && identifier.size() > 1 && identifier.front() == '0') {
        return refuse();  // numeric identifiers carry no leading zeros
      }
    }
    version.pre_release = std::move(*identifiers);
    rest = rest.substr(0, dash);
  }

  std::uint64_t* const parts[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto dot = rest.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return refuse();
    const auto number = parse_number(rest.substr(0, dot));
    if (!number) return refuse();
    *parts[i] = *number;
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  }
  return version;
}

std::strong_ordering compare_precedence(const SemanticVersion& left, const SemanticVersion& right) {
  if (auto order = left.major <=> right.major; order != 0) return order;
  if (auto order = left.minor <=> right.minor; order != 0) return order;
  if (auto order = left.patch <=> right.patch; order != 0) return order;
  if (left.pre_release.empty() != right.pre_release.empty()) {
    // A release is higher than any of its pre-releases.
    return left.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  const std::size_t common = std::min(left.pre_release.size(), right.pre_release.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (auto order = compare_identifiers(left.pre_release[i], right.pre_release[i]); order != 0) {
      return order;
    }
  }
  // When all shared identifiers are equal, the longer list is higher: "1.0.0-alpha" <
  // "1.0.0-alpha.1".
  return left.pre_release.size() <=> right.pre_release.size();
}

}  // namespace kestrum::update
