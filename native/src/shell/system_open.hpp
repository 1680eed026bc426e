// Handing an address to the desktop: the user's default handler for its scheme (a browser for
// https, the mail program for mailto, the file manager for a folder's file:// address).
#pragma once

#include <functional>
#include <string>

#include "base/result.hpp"

namespace kestrum::shell {

// Starts the default handler for `uri` and calls `done` on the main loop with the outcome.
void open_with_default_handler(const std::string& uri, std::function<void(Status<>)> done);

}  // namespace kestrum::shell
