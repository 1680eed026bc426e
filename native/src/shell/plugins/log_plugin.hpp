// The logging plugin, "plugin:log|write": the page's records, written at their level under the
// page's target. Registering it installs the program's logging (shell/plugins/log_setup.hpp):
// standard output and "kestrum.log" in the per-user log folder.
#pragma once

#include <filesystem>
#include <optional>

#include "shell/plugin.hpp"

namespace kestrum::shell {

class LogPlugin final : public PluginOf<LogPlugin> {
 public:
  // Installs the logging; without a log folder (no home folder known), standard output only.
  explicit LogPlugin(const std::optional<std::filesystem::path>& log_folder);

  std::string_view name() const override { return "log"; }
  void at_exit() override;

 private:
  void write(Invocation& call);
};

}  // namespace kestrum::shell
