// The primitives of the compact binary form that the main program and the helper exchange:
// fixed-width little-endian integers, texts as a 64-bit byte length followed by UTF-8 bytes, lists
// as a 64-bit count followed by the elements. No header, no padding.
//
// Writing is two passes over one record layout: `EncodedLength` measures the value (and notices
// a path that is not valid UTF-8), then `ByteWriter` appends it to a buffer reserved at exactly
// that length, so encoding allocates once.
//
// `ByteReader` reads one value from the front of its input and ignores what follows. It never
// allocates on the strength of a length or a count alone: a text is allocated only once its bytes
// are known to be there, and a list grows only by the elements actually read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/result.hpp"

namespace kestrum {

inline constexpr std::string_view kUnexpectedEndText = "io error: unexpected end of file";

// Counts the bytes a value takes; a path that is not valid UTF-8 makes the value unwritable.
class EncodedLength {
 public:
  void u32(std::uint32_t) { length_ += 4; }
  void u64(std::uint64_t) { length_ += 8; }
  void text(std::string_view text) { length_ += 8 + text.size(); }
  void path(const std::filesystem::path& path);

  std::size_t length() const { return length_; }
  bool writable() const { return writable_; }

 private:
  std::size_t length_ = 0;
  bool writable_ = true;
};

// Appends a value's bytes. Paths are written as their bytes unchecked: measure first.
class ByteWriter {
 public:
  explicit ByteWriter(std::string& out) : out_(out) {}

  void u32(std::uint32_t value);
  void u64(std::uint64_t value);
  void text(std::string_view text);
  void path(const std::filesystem::path& path) { text(path.native()); }

 private:
  std::string& out_;
};

// A list: its count, then each element as `put_element(out, element)` writes it.
template <class Out, class Element, class PutElement>
void put_list(Out& out, const std::vector<Element>& elements, PutElement put_element) {
  out.u64(elements.size());
  for (const Element& element : elements)
    put_element(out, element);
}

class ByteReader {
 public:
  explicit ByteReader(std::string_view input) : input_(input) {}

  Result<std::uint32_t> u32();
  Result<std::uint64_t> u64();
  // Fails with "string is not valid utf8: " and the description of the first bad sequence.
  Result<std::string> text();
  Result<std::filesystem::path> path();

  // A list: its count, then that many elements read by `read_element(reader)`, which gives a
  // Result. The count is not trusted: a count beyond the input fails at the first missing element.
  template <class ReadElement>
  auto list(ReadElement read_element)
      -> Result<std::vector<std::decay_t<decltype(*read_element(*this))>>> {
    using Element = std::decay_t<decltype(*read_element(*this))>;
    auto count = u64();
    if (!count) return Err(std::move(count).error());
    std::vector<Element> elements;
    for (std::uint64_t i = 0; i < *count; ++i) {
      auto element = read_element(*this);
      if (!element) return Err(std::move(element).error());
      elements.push_back(std::move(*element));
    }
    return elements;
  }

 private:
  // The next `count` bytes, or the unexpected-end error when fewer remain.
  Result<std::string_view> take(std::uint64_t count);

  std::string_view input_;
  std::size_t position_ = 0;
};

}  // namespace kestrum
