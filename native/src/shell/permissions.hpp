// The window's permissions: which plugin operations the page may call. The native commands need
// no grant; every plugin operation does, and a call outside the grants fails with a text that
// names it. A window is granted every operation in its plugins' tables (shell/plugin.hpp), and
// beyond them the operations of the plugins' standard sets that the program's plugins do not
// have, which answer as unknown rather than as refused. Scopes (which paths the file-system
// operations may touch) are the plugins' own.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace kestrum::shell {

class Plugin;

struct Grant {
  std::string_view plugin;
  std::string_view operation;
};

class Permissions {
 public:
  // `beyond_tables`: the grants beyond the operations of the plugins' tables.
  Permissions(std::string_view window_label, std::span<const Grant> beyond_tables)
      : window_label_(window_label), beyond_tables_(beyond_tables) {}

  bool grants(const Plugin& plugin, std::string_view operation) const;
  // Every operation of `plugin` that the window may call: those of its table, in its order, then
  // the others granted on it (a name in both would show twice).
  std::vector<std::string_view> granted(const Plugin& plugin) const;
  // Ok when granted; otherwise the refusal of the call named `call_name`.
  Status<> check(std::string_view call_name, const Plugin& plugin,
                 std::string_view operation) const;

 private:
  bool granted_beyond_table(std::string_view plugin, std::string_view operation) const;

  std::string_view window_label_;
  std::span<const Grant> beyond_tables_;
};

// The grants of the window "main".
Permissions main_window_permissions();

// "<call> not allowed: <reason>": the one form of every refusal of a plugin call.
std::string not_allowed_text(std::string_view call_name, std::string_view reason);

}  // namespace kestrum::shell
