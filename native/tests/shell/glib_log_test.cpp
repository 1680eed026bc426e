/*
 * Checks that, after route_glib_log_messages, GLib messages reach the program's logger with their
 * domain in brackets. A GLib critical becomes an error, a missing domain is shown as "glib", and
 * debug messages are dropped. After uninstall_logging, nothing reaches the program's sink.
 */
#include "shell/plugins/glib_log.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <sstream>
#include <string>

#include "shell/plugins/log_setup.hpp"
#include "support/temp_tree.hpp"

namespace kestrum::shell {
namespace {

// Each search resumes one character past the last match, so overlapping occurrences are counted
// too.
std::size_t count(const std::string& text, std::string_view part) {
  std::size_t found = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++found;
  return found;
}

TEST(GlibLogRoute, GlibMessagesReachTheProgramLogUnderTheirDomainAtTheProgramsLevel) {
  testing::TempTree tree;
  std::ostringstream console;
  ASSERT_TRUE(install_logging({tree / "kestrum.log", kLogFileMaxSize,
                               std::make_shared<spdlog::sinks::ostream_sink_mt>(console)}));
  route_glib_log_messages();
  route_glib_log_messages();  // a second call changes nothing

  g_log("Gtk", G_LOG_LEVEL_CRITICAL, "gtk_widget_show: assertion '%s' failed", "widget != NULL");
  g_log("WebKit", G_LOG_LEVEL_WARNING, "a warning");
  g_log("GLib-GIO", G_LOG_LEVEL_MESSAGE, "a message");
  g_log(nullptr, G_LOG_LEVEL_INFO, "no domain");
  g_log("Gtk", G_LOG_LEVEL_DEBUG, "dropped");
  // Structured logging is expected to take the same route as g_log.
  g_log_structured("WebKit", G_LOG_LEVEL_WARNING, "MESSAGE", "structured %d", 7);
  uninstall_logging();
  // Once the program's logging is gone, GLib's own writer takes over instead.
  g_log("Gtk", G_LOG_LEVEL_MESSAGE, "to GLib's own writer");

  const std::string written = console.str();
  for (const std::string_view record :
       {"[error] [Gtk] gtk_widget_show: assertion 'widget != NULL' failed\n",
        "[warning] [WebKit] a warning\n", "[info] [GLib-GIO] a message\n",
        "[info] [glib] no domain\n", "[warning] [WebKit] structured 7\n"}) {
    EXPECT_EQ(count(written, record), 1u) << record << "\n" << written;
  }
  EXPECT_EQ(count(written, "dropped"), 0u);
  EXPECT_EQ(count(written, "GLib's own writer"), 0u);
  // Exactly five newlines means only the five expected records were written, so the repeated route
  // call duplicated nothing.
  EXPECT_EQ(count(written, "\n"), 5u) << written;
}

}  // namespace
}  // namespace kestrum::shell
