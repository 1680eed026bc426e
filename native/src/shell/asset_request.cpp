/*
 * Turns a page URI into an asset key and the finder's answer into a status, a reason and a body.
 */
#include "shell/asset_request.hpp"

#include <fmt/format.h>

#include "shell/app_config.hpp"
#include "shell/navigation_policy.hpp"

namespace kestrum::shell {
namespace {

AssetReply not_found(std::string_view uri) {
  return {404, "Not Found", {"text/plain; charset=utf-8", fmt::format("Not found: {}\n", uri)}};
}

}  // namespace

AssetReply answer_asset_request(std::string_view uri, const AssetFinder& find) {
  if (!is_app_uri(uri)) return not_found(uri);
  std::string_view path = uri.substr(app::kOrigin.size());
  path = path.substr(0, path.find_first_of("?#"));
  const std::string key = path == "/" ? std::string("/index.html") : std::string(path);
  auto content = find(key);
  // A finder error becomes a 500 carrying the error text; an empty answer becomes a 404.
  if (!content) {
    return {500,
            "Internal Server Error",
            {"text/plain; charset=utf-8", fmt::format("{}: {}\n", uri, content.error())}};
  }
  if (!*content) return not_found(uri);
  return {200, "OK", std::move(**content)};
}

}  // namespace kestrum::shell
