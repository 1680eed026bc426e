// Text helpers shared by the engine and both programs: UTF-8 checking and lossy decoding,
// Unicode white space, and the escaped quoting used in error and log texts.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrum {

// Where a byte string stops being valid UTF-8. `error_len` is the length of the invalid
// sequence (1 to 3 bytes), or empty when the input ends in the middle of a sequence.
struct Utf8Error {
  std::size_t valid_up_to = 0;
  std::optional<std::size_t> error_len;
};

// The first fault of `bytes` as UTF-8, or nothing when all of it is valid.
std::optional<Utf8Error> find_utf8_error(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// "invalid utf-8 sequence of N bytes from index I" or "incomplete utf-8 byte sequence from index
// I".
std::string describe_utf8_error(const Utf8Error& error);

// `bytes` with every invalid sequence (each maximal invalid subpart) replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// A platform path as text: exact when it is valid UTF-8, otherwise nothing.
std::optional<std::string> path_text(const std::filesystem::path& path);
// A platform path as text with invalid sequences replaced by U+FFFD (for progress messages).
std::string path_lossy_text(const std::filesystem::path& path);

// Unicode White_Space.
bool is_unicode_white_space(char32_t c);
// `text` without Unicode white space at either end (the text must be valid UTF-8).
std::string_view trim_unicode(std::string_view text);
// The non-empty pieces of `text` between runs of Unicode white space.
std::vector<std::string_view> split_unicode_white_space(std::string_view text);

// Decodes one code point of valid UTF-8 at `pos`, advancing `pos`.
char32_t decode_utf8_at(std::string_view text, std::size_t& pos);
void append_utf8(std::string& out, char32_t c);

// Unicode's control characters (general category Cc): U+0000 to U+001F and U+007F to U+009F.
bool is_control_character(char32_t c);
// Whether `text` holds one (invalid UTF-8 is read as U+FFFD, which is none).
bool holds_control_character(std::string_view text);
// `text` as one line for a log: control characters and the Unicode line and paragraph separators
// escaped as in `quote_text`, invalid sequences replaced by U+FFFD, everything else unchanged (no
// quotes added, backslashes kept as they are).
std::string one_line_text(std::string_view text);

// `text` in double quotes with backslash escapes for quotes, backslashes, tab, carriage return,
// line feed and other non-printable characters (as \u{hex}); the form error and log texts use.
std::string quote_text(std::string_view text);

}  // namespace kestrum
