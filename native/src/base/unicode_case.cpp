/*
 * Upper-cases text by binary search of a generated table sorted by code point. A code point
 * missing from the table is copied unchanged, and one that is found is replaced by up to three
 * mapped code points.
 */
#include "base/unicode_case.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "base/text.hpp"

namespace kestrum {
namespace {

struct UpperMapping {
  std::uint32_t code;
  std::array<std::uint32_t, 3> upper;
};

constexpr UpperMapping kUpperTable[] = {
#include "base/unicode_upper_table.inc"
};

}  // namespace

void append_upper_full(std::string& out, char32_t c) {
  const auto* found = std::lower_bound(
      std::begin(kUpperTable), std::end(kUpperTable), static_cast<std::uint32_t>(c),
      [](const UpperMapping& m, std::uint32_t code) { return m.code < code; });
  if (found == std::end(kUpperTable) || found->code != c) {
    append_utf8(out, c);
    return;
  }
  // Zero slots pad mappings shorter than three code points and are skipped, so a mapping never
  // emits U+0000.
  for (std::uint32_t u : found->upper) {
    if (u != 0) append_utf8(out, static_cast<char32_t>(u));
  }
}

std::string to_upper_full(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) append_upper_full(out, decode_utf8_at(text, pos));
  return out;
}

}  // namespace kestrum
