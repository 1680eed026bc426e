/*
 * Checks and repairs UTF-8 with one sequence checker, which both the error finder and the lossy
 * copier use, so a text reported valid passes through the lossy copy unchanged. `decode_utf8_at`
 * does not check continuation bytes, so the quoting, one-line and control-character functions
 * first make their input valid with `utf8_lossy` and then decode it one character at a time. The
 * white-space trim and split decode as they go and return views into the given text.
 */
#include "base/text.hpp"

#include <fmt/format.h>

namespace kestrum {
namespace {

bool is_continuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

// The width of a sequence by its first byte; 0 for a byte that cannot start one.
std::size_t sequence_width(unsigned char first) {
  // Leads 0x80 to 0xC1 (continuation bytes and overlong two-byte leads) and 0xF5 and above (beyond
  // U+10FFFF) start nothing.
  if (first < 0x80) return 1;
  if (first >= 0xC2 && first <= 0xDF) return 2;
  if (first >= 0xE0 && first <= 0xEF) return 3;
  if (first >= 0xF0 && first <= 0xF4) return 4;
  return 0;
}

// Whether `second` may follow `first` in a well-formed sequence (excludes overlong forms,
// surrogates and code points above U+10FFFF).
bool valid_second_byte(unsigned char first, unsigned char second) {
  switch (first) {
    // E0 needs A0 or more against overlong three-byte forms, ED at most 9F against surrogates, F0
    // at least 90 against overlong four-byte forms, F4 at most 8F to stay within U+10FFFF.
    case 0xE0:
      return second >= 0xA0 && second <= 0xBF;
    case 0xED:
      return second >= 0x80 && second <= 0x9F;
    case 0xF0:
      return second >= 0x90 && second <= 0xBF;
    case 0xF4:
      return second >= 0x80 && second <= 0x8F;
    default:
      return is_continuation(second);
  }
}

// Checks the sequence at `pos`: its length when valid, else the fault.
struct SequenceCheck {
  std::size_t length = 0;            // valid sequence length, 0 on a fault
  std::optional<std::size_t> fault;  // invalid subpart length; empty when the input ends
};

SequenceCheck check_sequence(std::string_view bytes, std::size_t pos) {
  const auto first = static_cast<unsigned char>(bytes[pos]);
  const std::size_t width = sequence_width(first);
  if (width == 1) return {1, std::nullopt};
  if (width == 0) return {0, 1};
  for (std::size_t i = 1; i < width; ++i) {
    // The input ends inside the sequence: no fault length, which marks it incomplete rather than
    // invalid.
    if (pos + i >= bytes.size()) return {0, std::nullopt};
    const auto b = static_cast<unsigned char>(bytes[pos + i]);
    const bool ok = i == 1 ? valid_second_byte(first, b) : is_continuation(b);
    // The fault length counts the bytes before the bad one: for E2 82 41 it is 2, so 41 is checked
    // afresh as a new sequence.
    if (!ok) return {0, i};
  }
  return {width, std::nullopt};
}

}  // namespace

std::optional<Utf8Error> find_utf8_error(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const SequenceCheck check = check_sequence(bytes, pos);
    // The error position is where the faulty sequence starts, so every byte before it is valid.
    if (check.length == 0) return Utf8Error{pos, check.fault};
    pos += check.length;
  }
  return std::nullopt;
}

bool is_valid_utf8(std::string_view bytes) {
  return !find_utf8_error(bytes).has_value();
}

std::string describe_utf8_error(const Utf8Error& error) {
  if (error.error_len) {
    return fmt::format("invalid utf-8 sequence of {} bytes from index {}", *error.error_len,
                       error.valid_up_to);
  }
  return fmt::format("incomplete utf-8 byte sequence from index {}", error.valid_up_to);
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const SequenceCheck check = check_sequence(bytes, pos);
    if (check.length > 0) {
      out.append(bytes.substr(pos, check.length));
      pos += check.length;
    } else {
      out.append("\xEF\xBF\xBD");
      // One U+FFFD replaces each faulty subpart; an incomplete sequence at the end takes one
      // U+FFFD for all remaining bytes.
      pos = check.fault ? pos + *check.fault : bytes.size();
    }
  }
  return out;
}

std::optional<std::string> path_text(const std::filesystem::path& path) {
  const std::string& native = path.native();
  if (!is_valid_utf8(native)) return std::nullopt;
  return native;
}

std::string path_lossy_text(const std::filesystem::path& path) {
  return utf8_lossy(path.native());
}

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

char32_t decode_utf8_at(std::string_view text, std::size_t& pos) {
  const auto first = static_cast<unsigned char>(text[pos]);
  const std::size_t width = sequence_width(first);
  // An ASCII byte, a byte that cannot lead or a truncated sequence comes back as the byte itself,
  // advancing one.
  if (width <= 1 || pos + width > text.size()) {
    ++pos;
    return first;
  }
  // The mask keeps the lead's payload bits (0x1F, 0x0F, 0x07 for widths 2, 3, 4): C3 A9 gives
  // 0x03, then (0x03 << 6) | 0x29 = 0xE9.
  char32_t c = first & (0x7F >> width);
  for (std::size_t i = 1; i < width; ++i) {
    c = (c << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
  }
  pos += width;
  return c;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // For U+20AC: 0xE0 | 0x2 = E2, 0x80 | (0x82 & 0x3F) = 82, 0x80 | 0x2C = AC.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string_view trim_unicode(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    // Decodes into a copy of the position, so the first non-space character is not skipped past.
    if (!is_unicode_white_space(decode_utf8_at(text, next))) break;
    begin = next;
  }
  std::size_t end = begin;
  std::size_t pos = begin;
  while (pos < text.size()) {
    const char32_t c = decode_utf8_at(text, pos);
    // `end` moves past each non-space character and so stops after the last one: "  ab " gives
    // "ab", and all white space gives an empty view.
    if (!is_unicode_white_space(c)) end = pos;
  }
  return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_unicode_white_space(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t pos = 0;
  std::size_t start = 0;
  bool in_piece = false;
  while (pos < text.size()) {
    const std::size_t here = pos;
    // Any run of white space separates pieces, so no piece is empty, and an empty or all-space
    // text gives none.
    const bool space = is_unicode_white_space(decode_utf8_at(text, pos));
    if (space && in_piece) {
      pieces.push_back(text.substr(start, here - start));
      in_piece = false;
    } else if (!space && !in_piece) {
      start = here;
      in_piece = true;
    }
  }
  if (in_piece) pieces.push_back(text.substr(start));
  return pieces;
}

namespace {

// Characters written as \u{...} in quoted texts: controls and the invisible formatting characters
// that would hide what a text really holds.
bool is_unprintable(char32_t c) {
  return is_control_character(c) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
         (c >= 0xFFF9 && c <= 0xFFFB) || c == 0xFFFE || c == 0xFFFF;
}

// The escape of one character that must not stand as itself.
void append_escape(std::string& out, char32_t c) {
  switch (c) {
    case '\t':
      out += "\\t";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\n':
      out += "\\n";
      break;
    case 0:
      out += "\\0";
      break;
    default:
      out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
  }
}

// A character that ends a line for some reader: the controls, and the Unicode line and
// paragraph separators.
bool breaks_a_line(char32_t c) {
  return is_control_character(c) || c == 0x2028 || c == 0x2029;
}

}  // namespace

bool is_control_character(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool holds_control_character(std::string_view text) {
  // Made valid first because decoding assumes well-formed input; each replaced sequence becomes
  // U+FFFD, which is not a control.
  const std::string valid = is_valid_utf8(text) ? std::string(text) : utf8_lossy(text);
  std::size_t pos = 0;
  while (pos < valid.size()) {
    if (is_control_character(decode_utf8_at(valid, pos))) return true;
  }
  return false;
}

std::string one_line_text(std::string_view text) {
  const std::string valid = is_valid_utf8(text) ? std::string(text) : utf8_lossy(text);
  std::string out;
  out.reserve(valid.size());
  std::size_t pos = 0;
  while (pos < valid.size()) {
    const std::size_t start = pos;
    const char32_t c = decode_utf8_at(valid, pos);
    if (breaks_a_line(c)) {
      append_escape(out, c);
    } else {
      out.append(valid, start, pos - start);
    }
  }
  return out;
}

std::string quote_text(std::string_view text) {
  const std::string valid = is_valid_utf8(text) ? std::string(text) : utf8_lossy(text);
  std::string out = "\"";
  std::size_t pos = 0;
  while (pos < valid.size()) {
    const std::size_t start = pos;
    const char32_t c = decode_utf8_at(valid, pos);
    // A quote or backslash gets a backslash before it, so a"b is written "a\"b".
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (is_unprintable(c)) {
      append_escape(out, c);
    } else {
      out.append(valid, start, pos - start);
    }
  }
  out += '"';
  return out;
}

}  // namespace kestrum
