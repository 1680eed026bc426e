/*
 * Checks read_size_text, which gives nothing for unreadable text, and parse_size_text, which gives
 * 0 in that case, against one shared table of size strings.
 */
#include "strategies/size_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrum {
namespace {

TEST(SizeText, ReadsTheClientsSizes) {
  struct Case {
    std::string text;
    std::optional<std::uint64_t> bytes;  // nothing: unreadable
  };
  // Plain units are powers of 1000 and "i" units powers of 1024, e.g. "1.5GiB" = 1.5 ×
  // 1,073,741,824 = 1,610,612,736. Fractions round half up, so "0.5B" gives 1 and "1.0005kB" gives
  // 1,000.5 → 1,001. Empty or blank text reads as 0. Signs, stray units, commas or trailing words
  // make the text unreadable.
  const std::vector<Case> cases = {
      {"1.5GB", 1'500'000'000},
      {"1.5GiB", 1'610'612'736},
      {"0B", 0},
      {"2.3kB", 2'300},
      {"1e3KB", 1'000'000},
      {"1_000 B", 1'000},
      {"  12.5MB \t", 12'500'000},
      {"\u00a07B\u3000", 7},  // Unicode white space around it
      {"512", 512},
      {"1b", 1},
      {"3K", 3'000},
      {"3ki", 3'072},
      {"1.5i", 2},  // binary without a unit: a half rounds up
      {"0.5B", 1},
      {"0.4999B", 0},
      {"1.0005kB", 1'001},
      {"1.5e-3KB", 2},
      {"2.5E+1 MB", 25'000'000},
      {"1EiB", 1'152'921'504'606'846'976},
      {"0.000000000000000000001EiB", 0},
      {"000000000000000000000001B", 1},
      {"18446744073709551615B", 18'446'744'073'709'551'615u},
      {"18446744073709551615.4B", 18'446'744'073'709'551'615u},
      {"1e10000000000000000000000", std::nullopt},  // overflow, however long the exponent
      {"0e99999", 0},
      {"", 0},
      {" ", 0},
      {"18446744073709551616B", std::nullopt},  // overflow
      {"18446744073709551615.5B", std::nullopt},
      {"16EiB", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"-1B", std::nullopt},
      {"+1B", std::nullopt},
      {"B", std::nullopt},
      {".", std::nullopt},
      {"1..5GB", std::nullopt},
      {"1.5 GB extra", std::nullopt},
      {"1e", 1'000'000'000'000'000'000},  // a final e is the unit exa, not an exponent
      {"1e5e", std::nullopt},
      {"1e+", std::nullopt},
      {"e3", std::nullopt},
      {"1.5XB", std::nullopt},
      {"1.5GBB", std::nullopt},
      {"1,5GB", std::nullopt},
      {"(50%)", std::nullopt},
      {"\xff"
       "1B",
       std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_size_text(c.text), c.bytes) << '"' << c.text << '"';
    // Both readers are checked on every case; parse_size_text is expected to give the optional's
    // value, or 0.
    EXPECT_EQ(parse_size_text(c.text), c.bytes.value_or(0)) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace kestrum
