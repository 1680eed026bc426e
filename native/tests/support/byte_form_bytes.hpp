// Byte strings of the helper's byte form built by hand, so tests state the bytes they expect
// without going through the writer under test.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrum::testing {

std::string u32le(std::uint32_t value);
std::string u64le(std::uint64_t value);
// A text: its 8-byte length, then its bytes.
std::string text_bytes(std::string_view text);

}  // namespace kestrum::testing
