// The answer to one request of the window's page for an embedded asset: the program's scheme and
// host, a path that is the asset's key ("/index.html", "/assets/index-1a2b.js"), decompressed
// per request. An unknown key, another host or another scheme is a 404 with a short text; an asset
// that cannot be decompressed a 500.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace kestrum::shell {

struct AssetContent {
  std::string mime_type;
  std::string bytes;
};

// Finds and decompresses the asset under a key: none when there is none, an error when it is
// there but cannot be decompressed.
using AssetFinder = std::function<Result<std::optional<AssetContent>>(std::string_view key)>;

struct AssetReply {
  int status = 200;
  std::string reason;  // "OK", "Not Found", "Internal Server Error"
  AssetContent content;
};

AssetReply answer_asset_request(std::string_view uri, const AssetFinder& find);

}  // namespace kestrum::shell
