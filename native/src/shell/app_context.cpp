/*
 * Builds the application context on a thread of its own. The start page must be among the embedded
 * assets, and the finder the context holds decompresses an asset each time it is asked for one.
 */
#include "shell/app_context.hpp"

#include <fmt/format.h>

#include <optional>

#include "platform/sized_thread.hpp"
#include "shell/assets/embedded_assets.hpp"

namespace kestrum::shell {
namespace {

Result<std::optional<AssetContent>> find_embedded(std::string_view key) {
  const EmbeddedAsset* asset = find_asset(key);
  // An unknown key is an empty answer, not an error; only a failed decompression is an error.
  if (asset == nullptr) return std::optional<AssetContent>();
  auto bytes = decompress_asset(*asset);
  if (!bytes) return Err(bytes.error());
  return std::optional<AssetContent>(
      AssetContent{std::string(asset->mime_type), std::move(*bytes)});
}

Result<AppContext> build_app_context() {
  // Checked once here, so that a front end without its start page stops start-up instead of
  // showing a 404.
  if (find_asset("/index.html") == nullptr) {
    return Err("the embedded front end has no \"/index.html\"");
  }
  return AppContext{main_window_permissions(), find_embedded};
}

}  // namespace

Result<AppContext> build_app_context_on_own_thread() {
  std::optional<Result<AppContext>> built;
  auto ran =
      run_on_sized_thread(kContextThreadStackBytes, [&built] { built = build_app_context(); });
  if (!ran) return Err(fmt::format("unable to create thread with 8MiB stack: {}", ran.error()));
  if (!*built) {
    return Err(fmt::format("the generated application context failed during its creation: {}",
                           built->error()));
  }
  return std::move(**built);
}

}  // namespace kestrum::shell
