// minisign public keys and signatures, checked as minisign checks them (libsodium does the
// cryptography; this module only reads the formats).
//
// A public key file is an untrusted comment line and a line of Base64 holding "Ed", an 8-byte key
// id and the 32-byte Ed25519 key. A signature file has four lines: an untrusted comment; Base64
// of the algorithm ("ED": the signature is over the file's BLAKE2b-512 digest, "Ed": the legacy
// form, over the file itself), the signing key's id and the 64-byte signature; "trusted comment: "
// with the trusted comment; Base64 of the 64-byte global signature, over the signature followed
// by the trusted comment. A file is genuine only when the key ids agree and both signatures hold.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace kestrum::update {

using KeyId = std::array<unsigned char, 8>;

struct MinisignPublicKey {
  KeyId key_id{};
  std::array<unsigned char, 32> key{};
};

struct MinisignSignature {
  bool prehashed = true;  // "ED"; false for the legacy "Ed"
  KeyId key_id{};
  std::array<unsigned char, 64> signature{};
  std::string trusted_comment;
  std::array<unsigned char, 64> global_signature{};
};

// The key in a public key file's text.
Result<MinisignPublicKey> parse_public_key_file(std::string_view text);
// The key in the updater's setting: the Base64 text of a whole public key file (152 characters).
Result<MinisignPublicKey> decode_public_key_setting(std::string_view base64_text);

// The signature in a signature file's text.
Result<MinisignSignature> parse_signature_file(std::string_view text);

// Whether the signature was made with this key, before anything is checked against it.
Status<> check_key_id(const MinisignPublicKey& key, const MinisignSignature& signature);

// Whether the signature, made with `key`, holds for the content read from the open file `fd`
// (read from its start; a legacy signature needs the file in memory, so it is read whole). Every
// failure, a mismatch included, is an error.
Status<> verify_file_signature(const MinisignPublicKey& key, const MinisignSignature& signature,
                               int fd);

}  // namespace kestrum::update
