// Human-readable sizes as the container client writes them ("1.5GB", "2.3kB", "512MiB", "0B").
//
// Read from the end: a final "B" or "b" is dropped; then a final "i" or "I" selects powers of 1024
// instead of 1000; then a final K, M, G, T, P or E (either case) gives the power (1 to 6). What
// remains is a decimal number without a sign: digits, an optional fraction after ".", an optional
// exponent after "e" or "E" with an optional sign; blanks and "_" anywhere in it are ignored. The
// size is the number times the multiple, rounded to the nearest byte (a half rounds up), computed
// exactly. White space around the text is ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrum {

// The bytes of `text`, or nothing when it is no size or one beyond 64 bits. An empty text is 0.
std::optional<std::uint64_t> read_size_text(std::string_view text);

// The bytes of `text`; 0 for any text that cannot be read.
std::uint64_t parse_size_text(std::string_view text);

}  // namespace kestrum
