/*
 * Routes a page's "plugin:<plugin>|<operation>" call to the registered plugin of that name once
 * the window's permissions grant it, and answers every other call with a refusal or an
 * unknown-operation text. `call` puts the invocation in a shared pointer and runs `route` under
 * the guard. `route` parses the name, finds the plugin in registration order, checks the grant,
 * then checks the plugin's table. The registry also lists its plugins' names and builds the full
 * call names that the window may make from the same permissions.
 */
#include "shell/plugin.hpp"

#include <fmt/format.h>

namespace kestrum::shell {

std::string unknown_plugin_operation_text(std::string_view call_name) {
  return fmt::format("unknown plugin operation `{}`", call_name);
}

void PluginRegistry::add(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
}

void PluginRegistry::call(std::unique_ptr<Invocation> owned) {
  // Shared, so that the guard can still answer a call whose handler had taken it.
  const std::shared_ptr<Invocation> call(std::move(owned));
  // An exception thrown by `route` or by a plugin handler it reaches answers the call through the
  // guard instead of leaving `call`.
  run_guarded(*call, [&] { route(call); });
}

void PluginRegistry::route(const std::shared_ptr<Invocation>& call) const {
  const std::string& name = call->command();
  std::string_view rest = name;
  // For "plugin:fs|stat", `rest` becomes "fs|stat", `plugin_name` "fs" and `operation` "stat". A
  // name without the prefix, or without a bar, is answered as unknown.
  if (rest.substr(0, kPluginCallPrefix.size()) != kPluginCallPrefix) {
    return call->reject(unknown_plugin_operation_text(name));
  }
  rest.remove_prefix(kPluginCallPrefix.size());
  // Splits at the first bar, so "plugin:a|b|c" names plugin "a" and operation "b|c".
  const auto bar = rest.find('|');
  if (bar == std::string_view::npos) return call->reject(unknown_plugin_operation_text(name));
  const std::string_view plugin_name = rest.substr(0, bar);
  const std::string_view operation = rest.substr(bar + 1);

  // The first plugin registered under a name takes the call; a later one with the same name is
  // never reached.
  for (const auto& plugin : plugins_) {
    if (plugin->name() != plugin_name) continue;
    // The grant is checked before the table. An operation granted only beyond the table passes
    // here and then fails `offers`, so it answers as unknown. An operation in neither is refused.
    if (auto granted = permissions_.check(name, *plugin, operation); !granted) {
      return call->reject(granted.error());
    }
    if (!plugin->offers(operation)) return call->reject(unknown_plugin_operation_text(name));
    return plugin->run(operation, call);
  }
  call->reject(unknown_plugin_operation_text(name));
}

void PluginRegistry::at_exit() {
  for (const auto& plugin : plugins_)
    plugin->at_exit();
}

std::vector<std::string_view> PluginRegistry::names() const {
  std::vector<std::string_view> names;
  for (const auto& plugin : plugins_)
    names.push_back(plugin->name());
  return names;
}

std::vector<std::string> PluginRegistry::granted_calls() const {
  std::vector<std::string> calls;
  for (const auto& plugin : plugins_) {
    // Uses the same prefix-and-bar form that `route` parses, e.g. "plugin:clipboard|write_text".
    for (const std::string_view operation : permissions_.granted(*plugin))
      calls.push_back(fmt::format("{}{}|{}", kPluginCallPrefix, plugin->name(), operation));
  }
  return calls;
}

}  // namespace kestrum::shell
