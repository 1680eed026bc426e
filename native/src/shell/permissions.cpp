#include "shell/permissions.hpp"

#include <array>

#include <fmt/format.h>

#include "shell/app_config.hpp"
#include "shell/plugin.hpp"

namespace kestrum::shell {
namespace {

// The window "main" is granted, per plugin: the log records of the page; the key-value store's
// default set; the native dialogs ask, confirm, message, open and save; the file system's
// read-only set and creating folders (scoped to the program's folders and the picked paths);
// the clipboard's text writing only; the opener's URL opening and revealing; the process's
// restart only; the updater's check, download and install. The operations that the plugins have
// are granted by their tables; these are the rest of those sets.
constexpr std::array kGrantsBeyondTheTables = std::to_array<Grant>({
    {"store", "has"},
    {"store", "delete"},
    {"store", "clear"},
    {"store", "reset"},
    {"store", "keys"},
    {"store", "values"},
    {"store", "entries"},
    {"store", "length"},
    {"store", "reload"},
    {"dialog", "ask"},
    {"dialog", "confirm"},
    {"dialog", "message"},
    {"dialog", "save"},
    {"fs", "exists"},
    {"fs", "lstat"},
    {"fs", "read_dir"},
    {"fs", "read_file"},
    {"fs", "read_text_file"},
    {"fs", "read_text_file_lines"},
    {"fs", "mkdir"},
    {"updater", "download"},
    {"updater", "install"},
});

}  // namespace

std::string not_allowed_text(std::string_view call_name, std::string_view reason) {
  return fmt::format("{} not allowed: {}", call_name, reason);
}

bool Permissions::granted_beyond_table(std::string_view plugin, std::string_view operation) const {
  for (const Grant& grant : beyond_tables_) {
    if (grant.plugin == plugin && grant.operation == operation) return true;
  }
  return false;
}

bool Permissions::grants(const Plugin& plugin, std::string_view operation) const {
  return plugin.offers(operation) || granted_beyond_table(plugin.name(), operation);
}

std::vector<std::string_view> Permissions::granted(const Plugin& plugin) const {
  std::vector<std::string_view> operations = plugin.operations();
  for (const Grant& grant : beyond_tables_) {
    if (grant.plugin == plugin.name()) operations.push_back(grant.operation);
  }
  return operations;
}

Status<> Permissions::check(std::string_view call_name, const Plugin& plugin,
                            std::string_view operation) const {
  if (grants(plugin, operation)) return Ok{};
  return Err(not_allowed_text(call_name, fmt::format("the window \"{}\" is not granted {} {}",
                                                     window_label_, plugin.name(), operation)));
}

Permissions main_window_permissions() {
  return Permissions(app::kWindowLabel, kGrantsBeyondTheTables);
}

}  // namespace kestrum::shell
