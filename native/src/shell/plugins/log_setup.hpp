// The program's logging: every record of every source (the program's own targets, the engine's,
// GLib's and the page's) goes to standard output and to the log file, each exactly once, at level
// Info (Debug and Trace are dropped), with UTC time stamps:
//
//   [2025-01-31 12:00:00.123Z] [info] [kestrum::strategies::docker] docker system df
//
// One pair of sinks is shared by every logger, so no record is written twice. A record is the
// logger's target (its name) with a level and a message; records may come from any thread.
#pragma once

#include <spdlog/logger.h>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "base/result.hpp"

namespace kestrum::shell {

inline constexpr std::string_view kLogFileName = "kestrum.log";
inline constexpr std::uint64_t kLogFileMaxSize = 500000;
// The default logger's target: records of the program that name no other.
inline constexpr std::string_view kProgramLogTarget = "kestrum";
// The target of the page's records.
inline constexpr std::string_view kPageLogTarget = "webview";

struct LogDestinations {
  std::filesystem::path log_file;
  std::uint64_t max_file_size = kLogFileMaxSize;
  // Standard output when empty; tests put their own sink here.
  spdlog::sink_ptr console;
};

// Installs the loggers: the default logger and one per known target, all sharing the two sinks;
// whatever was installed before is dropped. When the log file cannot be opened, records go to the
// console only and the error tells why (for the caller to log); logging is installed either way.
Status<> install_logging(const LogDestinations& destinations);
// The program's set-up: "kestrum.log" in `log_folder`, 500000 bytes at most.
Status<> install_program_logging(const std::filesystem::path& log_folder);
// Drops every logger (records are then dropped until logging is installed again).
void uninstall_logging();

// The logger of a target, created with the shared sinks when it is new; nothing when logging is
// not installed.
std::shared_ptr<spdlog::logger> program_logger(std::string_view target);

// Writes one record of the page. `level` is "error", "warn", "info", "debug" or "trace"; any other
// text is refused with an error and nothing is written.
Status<> log_page_record(std::string_view level, std::string_view message);

}  // namespace kestrum::shell
