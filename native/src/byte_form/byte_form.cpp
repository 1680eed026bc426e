/*
 * Writers append little-endian integers and texts prefixed by their length to a caller's string.
 * The reader takes values from the front of a view through take, which moves the position forward
 * only when it succeeds.
 */
#include "byte_form/byte_form.hpp"

#include "base/text.hpp"

namespace kestrum {
namespace {

template <class Integer>
void append_little_endian(std::string& out, Integer value) {
  for (std::size_t i = 0; i < sizeof(Integer); ++i) {
    // For example, u32 0x01020304 appends the bytes 04 03 02 01.
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
}

template <class Integer>
Integer read_little_endian(std::string_view bytes) {
  Integer value = 0;
  for (std::size_t i = 0; i < sizeof(Integer); ++i) {
    // The byte is cast through unsigned char so that a byte of 0x80 or above does not sign-extend
    // into higher bits. take makes sure that sizeof(Integer) bytes are present.
    value |= static_cast<Integer>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  }
  return value;
}

}  // namespace

void EncodedLength::path(const std::filesystem::path& path) {
  // A path is counted like a text, but invalid UTF-8 clears writable_ for good. A later valid path
  // never sets it back.
  if (!is_valid_utf8(path.native())) writable_ = false;
  text(path.native());
}

void ByteWriter::u32(std::uint32_t value) {
  append_little_endian(out_, value);
}

void ByteWriter::u64(std::uint64_t value) {
  append_little_endian(out_, value);
}

void ByteWriter::text(std::string_view text) {
  u64(text.size());
  out_.append(text);
}

Result<std::string_view> ByteReader::take(std::uint64_t count) {
  // The count is compared against the remaining bytes rather than position_ + count, so a huge
  // count cannot overflow. For example, taking 4 bytes at position 8 of a 10-byte input fails
  // because only 2 remain.
  if (count > input_.size() - position_) return Err(std::string(kUnexpectedEndText));
  // The cast is lossless because count is at most the number of remaining bytes.
  const std::string_view bytes = input_.substr(position_, static_cast<std::size_t>(count));
  position_ += bytes.size();
  return bytes;
}

Result<std::uint32_t> ByteReader::u32() {
  auto bytes = take(4);
  if (!bytes) return Err(std::move(bytes).error());
  return read_little_endian<std::uint32_t>(*bytes);
}

Result<std::uint64_t> ByteReader::u64() {
  auto bytes = take(8);
  if (!bytes) return Err(std::move(bytes).error());
  return read_little_endian<std::uint64_t>(*bytes);
}

Result<std::string> ByteReader::text() {
  auto length = u64();
  if (!length) return Err(std::move(length).error());
  // The length is checked against the input before anything is allocated for it.
  auto bytes = take(*length);
  if (!bytes) return Err(std::move(bytes).error());
  // Paths are read through this method, so a path that is not valid UTF-8 also fails here.
  if (auto fault = find_utf8_error(*bytes)) {
    return Err("string is not valid utf8: " + describe_utf8_error(*fault));
  }
  return std::string(*bytes);
}

Result<std::filesystem::path> ByteReader::path() {
  auto text_value = text();
  if (!text_value) return Err(std::move(text_value).error());
  return std::filesystem::path(std::move(*text_value));
}

}  // namespace kestrum
