// The built front end, embedded into the program at build time (tools/embed_assets.cpp writes the
// table). Every file of dist/ is one asset under the key "/" + its path inside dist/, stored
// Brotli-compressed with its MIME type, and decompressed on each request. Nothing is read from
// disk for the page.
//
//   const EmbeddedAsset* asset = find_asset(uri_path);     // nullptr: answer 404
//   Result<std::string> body = decompress_asset(*asset);  // then serve with asset->mime_type
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace kestrum::shell {

struct EmbeddedAsset {
  std::string_view key;        // "/index.html", "/assets/index-abc.js"
  std::string_view mime_type;  // "text/html", "text/javascript", ...
  std::span<const std::uint8_t> compressed;
  std::size_t size = 0;  // of the decompressed bytes
};

// Every embedded asset, sorted by key (byte order).
std::span<const EmbeddedAsset> embedded_assets();

// The asset under `key`, or nullptr. "/" stands for "/index.html". Nothing else is rewritten:
// a key that does not begin with "/", or holds an empty, "." or ".." component, a backslash or
// a NUL, is never found.
const EmbeddedAsset* find_asset(std::string_view key);

// The asset's original bytes; an error when its stream is damaged or does not decode to exactly
// its recorded size.
Result<std::string> decompress_asset(const EmbeddedAsset& asset);

}  // namespace kestrum::shell
