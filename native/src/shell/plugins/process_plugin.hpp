// The process plugin, "plugin:process|restart": saves what must survive (the open stores), then
// replaces the process with the installed program, "kestrum" in the folder the program was
// started from, with the same arguments. It answers only when that fails.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "shell/plugin.hpp"

namespace kestrum::shell {

class ProcessPlugin final : public PluginOf<ProcessPlugin> {
 public:
  // `installed_program`: resolved at start, since an update may have replaced the file the
  // running process came from. `before_restart` runs just before the process is replaced.
  ProcessPlugin(std::filesystem::path installed_program, std::vector<std::string> arguments,
                std::function<void()> before_restart);

  std::string_view name() const override { return "process"; }

 private:
  void restart(Invocation& call);

  std::filesystem::path installed_program_;
  std::vector<std::string> arguments_;
  std::function<void()> before_restart_;
};

}  // namespace kestrum::shell
