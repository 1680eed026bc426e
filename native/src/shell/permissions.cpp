#include "shell/permissions.hpp"

#include <array>

#include <fmt/format.h>

#include "shell/app_config.hpp"

namespace kestrum::shell {
namespace {

// The window "main" is granted, per plugin: the log records of the page; the key-value store's
// default set; the native dialogs ask, confirm, message, open and save; the file system's
// read-only set and creating folders (scoped to the program's folders and the picked paths);
// the clipboard's text writing only; the opener's URL opening and revealing; the process's
// restart only; the updater's check, download and install.
constexpr std::array kMainWindowGrants = std::to_array<Grant>({
    {"log", "write"},
    {"store", "load"},
    {"store", "get"},
    {"store", "set"},
    {"store", "has"},
    {"store", "delete"},
    {"store", "clear"},
    {"store", "reset"},
    {"store", "keys"},
    {"store", "values"},
    {"store", "entries"},
    {"store", "length"},
    {"store", "reload"},
    {"store", "save"},
    {"dialog", "ask"},
    {"dialog", "confirm"},
    {"dialog", "message"},
    {"dialog", "open"},
    {"dialog", "save"},
    {"fs", "exists"},
    {"fs", "stat"},
    {"fs", "lstat"},
    {"fs", "read_dir"},
    {"fs", "read_file"},
    {"fs", "read_text_file"},
    {"fs", "read_text_file_lines"},
    {"fs", "mkdir"},
    {"clipboard", "write_text"},
    {"opener", "open_url"},
    {"opener", "reveal_item"},
    {"process", "restart"},
    {"updater", "check"},
    {"updater", "download"},
    {"updater", "install"},
    {"updater", "download_and_install"},
});

}  // namespace

std::string not_allowed_text(std::string_view call_name, std::string_view reason) {
  return fmt::format("{} not allowed: {}", call_name, reason);
}

bool Permissions::grants(std::string_view plugin, std::string_view operation) const {
  for (const Grant& grant : grants_) {
    if (grant.plugin == plugin && grant.operation == operation) return true;
  }
  return false;
}

Status<> Permissions::check(std::string_view call_name, std::string_view plugin,
                            std::string_view operation) const {
  if (grants(plugin, operation)) return Ok{};
  return Err(not_allowed_text(call_name, fmt::format("the window \"{}\" is not granted {} {}",
                                                     window_label_, plugin, operation)));
}

Permissions main_window_permissions() {
  return Permissions(app::kWindowLabel, kMainWindowGrants);
}

}  // namespace kestrum::shell
