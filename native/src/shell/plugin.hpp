// The program's plugins: small modules that the page calls as "plugin:<plugin>|<operation>"
// (src/bridge/protocol.ts has the table). The registry keeps them in registration order, checks
// every call against the window's permissions and hands it to its plugin.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "commands/invocation.hpp"
#include "shell/permissions.hpp"

namespace kestrum::shell {

class Plugin {
 public:
  virtual ~Plugin() = default;
  // The name in the call names: "log", "store", "dialog", ...
  virtual std::string_view name() const = 0;
  // Takes the call (moving it out) when the plugin has the operation, and answers it, now or
  // later; leaves it untouched and answers false when it has no such operation.
  virtual bool call(std::string_view operation, std::unique_ptr<Invocation>& call) = 0;
  // At the program's exit, after the window has closed.
  virtual void at_exit() {}
};

inline constexpr std::string_view kPluginCallPrefix = "plugin:";

class PluginRegistry {
 public:
  explicit PluginRegistry(Permissions permissions) : permissions_(permissions) {}

  void add(std::unique_ptr<Plugin> plugin);
  // Answers a call whose name begins with "plugin:": refused when the permissions do not grant
  // it, unknown when no plugin has it, otherwise the plugin's.
  void call(std::unique_ptr<Invocation> call);
  // Each plugin's `at_exit`, in registration order.
  void at_exit();

  std::vector<std::string_view> names() const;

 private:
  Permissions permissions_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
};

std::string unknown_plugin_operation_text(std::string_view call_name);

}  // namespace kestrum::shell
