// The program `kestrum`: start-up in its fixed order, the window's main loop, and the exit.
//
//   1. The plugins, in this order: logging, key-value store, dialogs, file system, clipboard,
//      opener, process, updater.
//   2. AppState, once, with both path sets empty and no rules.
//   3. dispatch_command as the only handler of native commands.
//   4. The application context, built on a thread with an 8 MiB stack, waited for.
//   5. The application: GTK, the web context with the program's scheme, the window "main" showing
//      "index.html" from the embedded assets.
//   6. The main loop, until the window is closed (SIGTERM and SIGINT close it too).
// At exit every open store is saved once more.
#pragma once

#include "base/result.hpp"

namespace kestrum::shell {

// Runs the program to its end. The error is a start-up failure's text, for standard error and
// the exit status 101.
Status<> run_application(int argc, char** argv);

}  // namespace kestrum::shell
