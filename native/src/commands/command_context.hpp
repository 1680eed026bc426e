// What the commands are given besides their call: the managed state, the worker pool of the long
// commands, and the platform services they use (replaceable in tests).
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "base/result.hpp"
#include "commands/app_state.hpp"
#include "commands/task_runtime.hpp"
#include "platform/elevation.hpp"

namespace kestrum {

struct CommandContext {
  AppState& state;
  TaskRuntime& runtime;
  // The platform name that rules are filtered by.
  std::string platform;
  // The resource folder, which holds rules/cache_rules.yaml.
  std::function<Result<std::filesystem::path>()> resource_dir;
  // The running program's path; the helper lies beside it.
  std::function<Result<std::filesystem::path>()> executable_path;
  // Runs a program with administrator rights and waits for it.
  std::function<Result<ElevatedRun>(const std::filesystem::path& program,
                                    const std::string& argument)>
      run_elevated;
};

}  // namespace kestrum
