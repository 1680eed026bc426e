// GLib's log messages (and so GTK's and WebKit's) written through the program's loggers, under the
// message's log domain as target ("Gtk", "GLib-GIO", "WebKit", ...; "glib" when it has none), at
// the program's level: ERROR and CRITICAL become error records, WARNING warn, MESSAGE and INFO
// info, DEBUG debug (so dropped). Before the program's logging is installed, and after it is
// dropped, GLib's own writer takes the messages.
#pragma once

namespace kestrum::shell {

// Installs the route; GLib allows one writer per process, so later calls do nothing.
void route_glib_log_messages();

}  // namespace kestrum::shell
