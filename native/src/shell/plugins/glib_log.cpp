/*
 * Installs, once per process, a structured GLib log writer. It takes the GLIB_DOMAIN and MESSAGE
 * fields from each record and writes the message to the program logger named by the domain, at a
 * level mapped from the GLib flags. When no logger comes back, the record goes to GLib's default
 * writer.
 */
#include "shell/plugins/glib_log.hpp"

#include <glib.h>

#include <mutex>
#include <string>
#include <string_view>

#include "shell/plugins/log_setup.hpp"

namespace kestrum::shell {
namespace {

constexpr std::string_view kTargetWithoutDomain = "glib";

spdlog::level::level_enum record_level(GLogLevelFlags flags) {
  // Checks run from most to least severe, so flags with several level bits take the highest one;
  // anything unlisted becomes debug.
  if (flags & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) return spdlog::level::err;
  if (flags & G_LOG_LEVEL_WARNING) return spdlog::level::warn;
  if (flags & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) return spdlog::level::info;
  return spdlog::level::debug;
}

std::string_view field_text(const GLogField& field) {
  // A negative length marks a nul-terminated text; otherwise exactly `length` bytes are taken,
  // with no terminator needed.
  if (field.value == nullptr) return {};
  const auto* text = static_cast<const char*>(field.value);
  return field.length < 0 ? std::string_view(text)
                          : std::string_view(text, static_cast<std::size_t>(field.length));
}

GLogWriterOutput write_to_program_log(GLogLevelFlags flags, const GLogField* fields,
                                      gsize field_count, gpointer user_data) {
  std::string_view domain;
  std::string_view message;
  for (gsize i = 0; i < field_count; ++i) {
    const std::string_view key = fields[i].key;
    // A missing field leaves an empty view: an empty domain falls back to "glib", and an empty
    // message logs empty text.
    if (key == "GLIB_DOMAIN") domain = field_text(fields[i]);
    if (key == "MESSAGE") message = field_text(fields[i]);
  }
  const auto logger = program_logger(domain.empty() ? kTargetWithoutDomain : domain);
  if (!logger) return g_log_writer_default(flags, fields, field_count, user_data);
  // Passing the message as an argument keeps braces inside it from being read as format fields.
  logger->log(record_level(flags), "{}", message);
  return G_LOG_WRITER_HANDLED;
}

}  // namespace

void route_glib_log_messages() {
  static std::once_flag once;
  // `call_once` turns repeated calls into no-ops, from any thread.
  std::call_once(once, [] { g_log_set_writer_func(write_to_program_log, nullptr, nullptr); });
}

}  // namespace kestrum::shell
