// The program's own URI scheme on a web context: "kestrum://app/<key>" answered from the embedded
// assets (shell/asset_request.hpp), registered as secure and CORS-enabled so that the page's
// module scripts load from it as from an https origin.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/asset_request.hpp"

namespace kestrum::shell {

// `find` must outlive the context.
void register_asset_scheme(WebKitWebContext* context, const AssetFinder& find);

}  // namespace kestrum::shell
