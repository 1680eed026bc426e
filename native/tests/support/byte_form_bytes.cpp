/*
 * Builds little-endian byte strings by shifting out one byte at a time, lowest byte first. A text
 * is its 8-byte length followed by its raw bytes.
 */
#include "support/byte_form_bytes.hpp"

namespace kestrum::testing {
namespace {

std::string little_endian(std::uint64_t value, int width) {
  std::string out;
  for (int i = 0; i < width; ++i)
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return out;
}

}  // namespace

std::string u32le(std::uint32_t value) {
  return little_endian(value, 4);
}
std::string u64le(std::uint64_t value) {
  return little_endian(value, 8);
}
std::string text_bytes(std::string_view text) {
  return u64le(text.size()) + std::string(text);
}

}  // namespace kestrum::testing
