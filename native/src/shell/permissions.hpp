// The window's permissions: which plugin operations the page may call. The native commands need
// no grant; every plugin operation does, and a call outside the grants fails with a text that
// names it. Scopes (which paths the file-system operations may touch) are the plugins' own.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace kestrum::shell {

struct Grant {
  std::string_view plugin;
  std::string_view operation;
};

class Permissions {
 public:
  Permissions(std::string_view window_label, std::span<const Grant> grants)
      : window_label_(window_label), grants_(grants) {}

  bool grants(std::string_view plugin, std::string_view operation) const;
  // Ok when granted; otherwise the refusal of the call named `call_name`.
  Status<> check(std::string_view call_name, std::string_view plugin,
                 std::string_view operation) const;

 private:
  std::string_view window_label_;
  std::span<const Grant> grants_;
};

// The grants of the window "main".
Permissions main_window_permissions();

// "<call> not allowed: <reason>": the one form of every refusal of a plugin call.
std::string not_allowed_text(std::string_view call_name, std::string_view reason);

}  // namespace kestrum::shell
