/*
 * Turns size texts into byte counts without floating point. read_size_text strips the unit letters
 * from the end, and read_decimal splits what remains into significant digits and a power of ten.
 * scale then builds the integer part exactly and multiplies the fraction, kept as a digit string,
 * by 1024 once per binary power, carrying into the integer. Decimal units never reach scale as
 * multiplications; they only shift the exponent by three per power. parse_size_text turns every
 * failure into 0.
 */
#include "strategies/size_text.hpp"

#include <algorithm>
#include <string>

#include "base/text.hpp"

namespace kestrum {
namespace {

// A decimal number as significant digits and a power of ten: value = digits × 10^exponent.
struct DecimalNumber {
  std::string digits;  // without leading or trailing zeros; empty for zero
  std::int64_t exponent = 0;
};

// Exponents are capped far beyond anything that still fits 64 bits, so the sums cannot overflow.
constexpr std::int64_t kExponentCap = 1'000'000;

std::optional<DecimalNumber> read_decimal(std::string_view text) {
  enum class Part { Integer, Fraction, ExponentStart, ExponentSigned, Exponent };
  Part part = Part::Integer;
  DecimalNumber number;
  bool any_digit = false;
  bool exponent_negative = false;
  std::int64_t exponent = 0;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '_') continue;
    const bool digit = c >= '0' && c <= '9';
    switch (part) {
      case Part::Integer:
      case Part::Fraction:
        if (digit) {
          any_digit = true;
          // Leading zeros are never stored, in either part, but a zero after the point still moves
          // the exponent, so "0.05" gives digits "5" and exponent -2.
          if (!number.digits.empty() || c != '0') number.digits.push_back(c);
          if (part == Part::Fraction)
            number.exponent = std::max(number.exponent - 1, -kExponentCap);
        } else if (c == '.' && part == Part::Integer) {
          part = Part::Fraction;
        } else if ((c == 'e' || c == 'E') && any_digit) {
          part = Part::ExponentStart;
        } else {
          return std::nullopt;
        }
        break;
      case Part::ExponentStart:
        if (c == '+' || c == '-') {
          exponent_negative = c == '-';
          part = Part::ExponentSigned;
          break;
        }
        [[fallthrough]];
      case Part::ExponentSigned:
      case Part::Exponent:
        if (!digit) return std::nullopt;
        exponent = std::min(exponent * 10 + (c - '0'), kExponentCap);
        part = Part::Exponent;
        break;
    }
  }
  if (!any_digit || part == Part::ExponentStart || part == Part::ExponentSigned) {
    return std::nullopt;
  }
  number.exponent += exponent_negative ? -exponent : exponent;
  // Trailing zeros become exponent, so "1500" is stored as digits "15" with exponent 2, and zero
  // itself ends as empty digits.
  while (!number.digits.empty() && number.digits.back() == '0') {
    number.digits.pop_back();
    ++number.exponent;
  }
  return number;
}

// number × 1024^binary_power, rounded half up; nothing beyond 64 bits. Exact: the fraction is
// kept as decimal digits and multiplied digit by digit.
std::optional<std::uint64_t> scale(const DecimalNumber& number, int binary_power) {
  if (number.digits.empty()) return 0;
  const auto length = static_cast<std::int64_t>(number.digits.size());
  // For "1.5GB" the digits are "15" and the exponent is -1 + 9 = 8, so point is 10 and integer
  // becomes "1500000000" with no fraction.
  const std::int64_t point = length + number.exponent;  // digits before the decimal point
  if (point > 20) return std::nullopt;                  // at least 10^20, beyond 2^64
  if (point < -20) return 0;  // below 10^-20: even times 1024^6 it rounds to 0

  std::string integer;
  std::string fraction;
  if (point >= length) {
    integer = number.digits + std::string(static_cast<std::size_t>(point - length), '0');
  } else if (point > 0) {
    integer = number.digits.substr(0, static_cast<std::size_t>(point));
    fraction = number.digits.substr(static_cast<std::size_t>(point));
  } else {
    fraction = std::string(static_cast<std::size_t>(-point), '0') + number.digits;
  }

  std::uint64_t value = 0;
  for (const char c : integer) {
    if (__builtin_mul_overflow(value, 10u, &value) ||
        __builtin_add_overflow(value, static_cast<unsigned>(c - '0'), &value)) {
      return std::nullopt;
    }
  }
  // Each pass multiplies the fraction digits by 1024 from the right, and the final carry is the
  // part that crosses the point. For "1.5KiB" the fraction "5" becomes "0" with carry 512, so
  // value is 1 × 1024 + 512 = 1536.
  for (int pass = 0; pass < binary_power; ++pass) {
    unsigned carry = 0;
    for (auto digit = fraction.rbegin(); digit != fraction.rend(); ++digit) {
      const unsigned product = static_cast<unsigned>(*digit - '0') * 1024u + carry;
      *digit = static_cast<char>('0' + product % 10);
      carry = product / 10;
    }
    if (__builtin_mul_overflow(value, 1024u, &value) ||
        __builtin_add_overflow(value, carry, &value)) {
      return std::nullopt;
    }
  }
  // Only the first remaining fraction digit decides the rounding. "0.0005KiB" leaves value 0 and
  // fraction "5120" (0.512), so it rounds up to 1.
  if (!fraction.empty() && fraction.front() >= '5' && __builtin_add_overflow(value, 1u, &value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<std::uint64_t> read_size_text(std::string_view text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  std::string_view rest = trim_unicode(text);
  if (rest.empty()) return 0;
  // For "512MiB", "B" and then "i" are dropped and "M" gives power 2, so scale multiplies 512 by
  // 1024 twice, giving 536870912.
  if (rest.back() == 'B' || rest.back() == 'b') rest.remove_suffix(1);
  const bool binary = !rest.empty() && (rest.back() == 'i' || rest.back() == 'I');
  if (binary) rest.remove_suffix(1);
  int power = 0;
  if (!rest.empty()) {
    constexpr std::string_view kUnits = "KMGTPE";
    const char last = rest.back();
    const char upper = last >= 'a' && last <= 'z' ? static_cast<char>(last - 'a' + 'A') : last;
    if (const std::size_t unit = kUnits.find(upper); unit != std::string_view::npos) {
      power = static_cast<int>(unit) + 1;
      rest.remove_suffix(1);
    }
  }
  auto number = read_decimal(rest);
  if (!number) return std::nullopt;
  // Decimal units are exact powers of ten, so "2.3kB" only needs exponent + 3 and no
  // multiplication pass in scale.
  if (!binary) number->exponent += 3 * power;
  return scale(*number, binary ? power : 0);
}

std::uint64_t parse_size_text(std::string_view text) {
  return read_size_text(text).value_or(0);
}

}  // namespace kestrum
