#include "shell/assets/embedded_assets.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace kestrum::shell {
namespace {

// Keys are looked up as they come from the page's URL: refuse anything that is not a plain
// absolute key, so no form of a key ever means something other than one table entry.
bool is_plain_key(std::string_view key) {
  if (key.size() < 2 || key.front() != '/') return false;
  if (key.find('\0') != std::string_view::npos || key.find('\\') != std::string_view::npos) {
    return false;
  }
  std::string_view rest = key.substr(1);
  while (true) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    rest.remove_prefix(slash + 1);
  }
}

}  // namespace

const EmbeddedAsset* find_asset(std::string_view key) {
  if (key == "/") key = "/index.html";
  if (!is_plain_key(key)) return nullptr;
  const auto assets = embedded_assets();
  const auto found = std::lower_bound(
      assets.begin(), assets.end(), key,
      [](const EmbeddedAsset& asset, std::string_view wanted) { return asset.key < wanted; });
  if (found == assets.end() || found->key != key) return nullptr;
  return &*found;
}

Result<std::string> decompress_asset(const EmbeddedAsset& asset) {
  std::string bytes(asset.size, '\0');
  std::size_t decoded = bytes.size();
  // The one-shot decoder fails when the stream is damaged, ends early, or needs more room than
  // the recorded size, so a successful result of the recorded length is the whole asset.
  const BrotliDecoderResult result =
      BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &decoded,
                              reinterpret_cast<std::uint8_t*>(bytes.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) {
    return Err("The embedded asset " + std::string(asset.key) + " is damaged");
  }
  return bytes;
}

}  // namespace kestrum::shell
