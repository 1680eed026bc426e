/*
 * Reads minisign public key and signature files into fixed-size byte arrays and checks a file
 * against them with libsodium's Ed25519. The parsers split the text into lines, check the comment
 * prefixes, Base64-decode the data lines, check their length and algorithm bytes, and then copy
 * fixed offsets: 2 algorithm bytes, 8 key id bytes, then the key or the signature.
 * verify_file_signature compares key ids first. It then verifies the signature over either the
 * file's BLAKE2b-512 digest or its whole content, and last the global signature over the signature
 * followed by the trusted comment. Every public function calls sodium_ready before it touches
 * libsodium.
 */
#include "update/minisign.hpp"

#include <fmt/format.h>
#include <sodium.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/fd_io.hpp"

namespace kestrum::update {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// 2 algorithm bytes, an 8-byte key id and a 32-byte Ed25519 public key: 42 bytes, which is 56
// Base64 characters.
constexpr std::size_t kPublicKeyBytes = 2 + 8 + 32;
// Same layout with a 64-byte signature in place of the key: 74 bytes.
constexpr std::size_t kSignatureBytes = 2 + 8 + 64;

// One-time set-up of libsodium; it is safe to call from several threads.
Status<> sodium_ready() {
  if (sodium_init() < 0) return Err("The cryptography library could not start");
  return Ok{};
}

std::optional<std::vector<unsigned char>> base64_decode(std::string_view text) {
  // Base64 yields at most 3 bytes per 4 characters, and the 3 extra bytes cover a last group
  // without padding; for a 56-character key line the buffer is 56 / 4 * 3 + 3 = 45 bytes.
  std::vector<unsigned char> bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Passing `end` makes libsodium stop at the first character it cannot decode instead of failing,
  // so the comparison with the text's end is what refuses trailing characters or anything not
  // Base64.
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                        &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  // Shrunk to the decoded length so callers can compare the exact size with the expected one.
  bytes.resize(length);
  return bytes;
}

// The text's lines without their line ends ("\n" or "\r\n") and without empty lines at the end.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  // Example: "a\r\nb\n\n" gives "a", "b" and "", and the last one is dropped below; an empty line
  // in the middle is kept and so changes the line count the parsers check.
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (!lines.empty() && lines.back().empty())
    lines.pop_back();
  return lines;
}

template <std::size_t N>
void copy_bytes(const unsigned char* from, std::array<unsigned char, N>& to) {
  // Copies exactly N bytes from `from`; callers check the decoded size first, so offset plus N
  // stays inside the buffer.
  std::copy(from, from + N, to.begin());
}

std::string key_id_text(const KeyId& id) {
  // minisign prints the id as the hexadecimal of the little-endian number it stores.
  std::string text;
  // The bytes are printed last first: stored bytes 01 02 03 04 05 06 07 08 give
  // "0807060504030201".
  for (auto byte = id.rbegin(); byte != id.rend(); ++byte)
    text += fmt::format("{:02X}", *byte);
  return text;
}

Status<> verify_detached(const std::array<unsigned char, 64>& signature, const unsigned char* data,
                         std::size_t size, const MinisignPublicKey& key) {
  // libsodium returns 0 only when the 64-byte signature holds for these bytes under the 32-byte
  // key.
  if (crypto_sign_verify_detached(signature.data(), data, size, key.key.data()) != 0) {
    // Callers replace this short text with their own message, so it never reaches the user.
    return Err("fails");
  }
  return Ok{};
}

// Reads the whole file from its start, piece by piece.
Status<> read_from_start(int fd, const ReadPiece& take) {
  // Rewinding first means the content is read from its first byte whatever the descriptor's
  // current offset is.
  auto read = seek_to_start(fd);
  if (read) read = read_to_end(fd, take);
  if (!read) return Err("Could not read the downloaded update: " + read.error().text());
  return Ok{};
}

}  // namespace

Result<MinisignPublicKey> parse_public_key_file(std::string_view text) {
  if (auto ready = sodium_ready(); !ready) return Err(ready.error());
  const auto lines = split_lines(text);
  // Exactly two lines: the untrusted comment and the key data.
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) {
    return Err("The update public key is not a minisign public key file");
  }
  const auto bytes = base64_decode(lines[1]);
  // "Ed" marks an Ed25519 key; any other size, algorithm or bad Base64 gives the same refusal.
  if (!bytes || bytes->size() != kPublicKeyBytes || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
    return Err("The update public key is not an Ed25519 minisign key");
  }
  MinisignPublicKey key;
  // Bytes 2 to 9 are the key id, and bytes 10 to 41 are the key.
  copy_bytes(bytes->data() + 2, key.key_id);
  copy_bytes(bytes->data() + 10, key.key);
  return key;
}

Result<MinisignPublicKey> decode_public_key_setting(std::string_view base64_text) {
  if (auto ready = sodium_ready(); !ready) return Err(ready.error());
  // The setting is decoded twice: here from Base64 to the file's text, then inside
  // parse_public_key_file from the key line to bytes.
  const auto file = base64_decode(base64_text);
  if (!file) return Err("The update public key is not Base64 text");
  return parse_public_key_file(
      std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
}

Result<MinisignSignature> parse_signature_file(std::string_view text) {
  if (auto ready = sodium_ready(); !ready) return Err(ready.error());
  const auto lines = split_lines(text);
  // The four lines must come in this order; the untrusted comment line is only checked for its
  // prefix, and its content is not used.
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) ||
      !lines[2].starts_with(kTrustedPrefix)) {
    return Err("The update's signature is not a minisign signature file");
  }
  const auto bytes = base64_decode(lines[1]);
  if (!bytes || bytes->size() != kSignatureBytes || (*bytes)[0] != 'E' ||
      ((*bytes)[1] != 'D' && (*bytes)[1] != 'd')) {
    return Err("The update's signature is not an Ed25519 minisign signature");
  }
  // The fourth line must decode to exactly 64 bytes.
  const auto global = base64_decode(lines[3]);
  if (!global || global->size() != 64) {
    return Err("The update's signature has no valid global signature");
  }
  MinisignSignature signature;
  signature.prehashed = (*bytes)[1] == 'D';
  copy_bytes(bytes->data() + 2, signature.key_id);
  copy_bytes(bytes->data() + 10, signature.signature);
  // Only the prefix, with its space, is removed; the rest is kept byte for byte, because the
  // global signature is checked over these same bytes.
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  copy_bytes(global->data(), signature.global_signature);
  return signature;
}

Status<> check_key_id(const MinisignPublicKey& key, const MinisignSignature& signature) {
  // All 8 bytes must match; the message prints both ids in minisign's hexadecimal form.
  if (key.key_id != signature.key_id) {
    return Err(fmt::format("The update was signed with the key {}, not with the update key {}",
                           key_id_text(signature.key_id), key_id_text(key.key_id)));
  }
  return Ok{};
}

Status<> verify_file_signature(const MinisignPublicKey& key, const MinisignSignature& signature,
                               int fd) {
  if (auto ready = sodium_ready(); !ready) return Err(ready.error());
  if (auto same_key = check_key_id(key, signature); !same_key) return same_key;

  Status<> signed_content = Ok{};
  if (signature.prehashed) {
    crypto_generichash_state state;
    // An unkeyed BLAKE2b with a 64-byte output gives the digest that an "ED" signature covers, so
    // the file is hashed piece by piece and never held whole.
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    auto read = read_from_start(fd, [&](std::string_view piece) {
      crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(piece.data()),
                                piece.size());
    });
    // A read failure is returned as it is, before any signature is checked.
    if (!read) return read;
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash_final(&state, digest.data(), digest.size());
    signed_content = verify_detached(signature.signature, digest.data(), digest.size(), key);
  } else {
    // The legacy form signs the raw content, and the Ed25519 call needs it all at once, so the
    // whole file is gathered in memory.
    std::string content;
    auto read = read_from_start(fd, [&](std::string_view piece) { content.append(piece); });
    if (!read) return read;
    signed_content =
        verify_detached(signature.signature, reinterpret_cast<const unsigned char*>(content.data()),
                        content.size(), key);
  }
  // Both the digest and the legacy path end in this one message when the signature does not hold.
  if (!signed_content) return Err("The update's signature does not match the downloaded file");

  // The trusted comment is signed together with the signature, so it cannot be changed alone.
  std::vector<unsigned char> global_message(signature.signature.begin(), signature.signature.end());
  global_message.insert(global_message.end(), signature.trusted_comment.begin(),
                        signature.trusted_comment.end());
  if (!verify_detached(signature.global_signature, global_message.data(), global_message.size(),
                       key)) {
    return Err("The update's signature has a trusted comment that was not signed");
  }
  return Ok{};
}

}  // namespace kestrum::update
