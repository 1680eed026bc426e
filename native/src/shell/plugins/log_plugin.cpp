/*
 * Installs the program's logging when the plugin is built and serves the page's "write" command,
 * which hands a level and a message to log_page_record. at_exit flushes the default logger.
 */
#include "shell/plugins/log_plugin.hpp"

#include <spdlog/spdlog.h>

#include "commands/args.hpp"
#include "shell/plugins/glib_log.hpp"
#include "shell/plugins/log_setup.hpp"

namespace kestrum::shell {

LogPlugin::LogPlugin(const std::optional<std::filesystem::path>& log_folder)
    : PluginOf({
          {"write", &LogPlugin::write},
      }) {
  if (log_folder) {
    // Logging is installed either way; a log file that cannot be opened is worth a record.
    if (auto installed = install_program_logging(*log_folder); !installed) {
      spdlog::warn("{}; the log goes to standard output only", installed.error());
    }
  } else {
    (void)install_logging({});
    // The empty destinations' status is discarded; this warning goes through the sinks just
    // installed.
    spdlog::warn("no home folder is known: the log goes to standard output only");
  }
  route_glib_log_messages();
}

void LogPlugin::write(Invocation& call) {
  const Args args(call);
  auto level = args.text("level");
  // A missing argument rejects the call; an unknown level is rejected by log_page_record with
  // nothing written.
  if (!level) return call.reject(level.error());
  auto message = args.text("message");
  if (!message) return call.reject(message.error());
  if (auto written = log_page_record(*level, *message); !written) {
    return call.reject(written.error());
  }
  call.resolve("null");
}

void LogPlugin::at_exit() {
  spdlog::default_logger()->flush();
}

}  // namespace kestrum::shell
