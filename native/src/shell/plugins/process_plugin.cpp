/*
 * Registers one command, "restart", which logs the target, runs the before_restart hook when one
 * was given, flushes the log and then asks replace_process to swap the running process for the
 * installed program with the stored arguments. The invocation is rejected with the returned error
 * only if control comes back.
 */
#include "shell/plugins/process_plugin.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "platform/replace_process.hpp"

namespace kestrum::shell {

ProcessPlugin::ProcessPlugin(std::filesystem::path installed_program,
                             std::vector<std::string> arguments,
                             std::function<void()> before_restart)
    : PluginOf({
          {"restart", &ProcessPlugin::restart},
      }),
      installed_program_(std::move(installed_program)),
      arguments_(std::move(arguments)),
      before_restart_(std::move(before_restart)) {}

void ProcessPlugin::restart(Invocation& call) {
  spdlog::info("restarting as {}", installed_program_.string());
  if (before_restart_) before_restart_();
  // Records still buffered in the logger would be lost once the process image is replaced, so they
  // are written out first.
  spdlog::default_logger()->flush();
  auto replaced = replace_process(installed_program_, arguments_);
  call.reject(
      fmt::format("failed to restart {}: {}", installed_program_.string(), replaced.error()));
}

}  // namespace kestrum::shell
