// The application context: what the program is built with and checks before it opens its window
// (the window's permissions and the table of embedded assets, which must hold the start page).
// Start-up builds it on a thread of its own with an 8 MiB stack and waits for it.
#pragma once

#include "base/result.hpp"
#include "shell/asset_request.hpp"
#include "shell/permissions.hpp"

namespace kestrum::shell {

struct AppContext {
  Permissions permissions;
  AssetFinder assets;
};

inline constexpr std::size_t kContextThreadStackBytes = 8 * 1024 * 1024;

// Builds the context on its own thread and waits for it. The error is the start-up failure's
// text: "unable to create thread with 8MiB stack" and the system's error, or the context's own.
Result<AppContext> build_app_context_on_own_thread();

}  // namespace kestrum::shell
