#include "commands/dispatcher.hpp"

#include <array>
#include <exception>
#include <string_view>

#include <spdlog/spdlog.h>

#include "commands/commands.hpp"

namespace kestrum {
namespace {

using CommandFn = void (*)(Invocation&, CommandContext&);

struct CommandEntry {
  std::string_view name;
  CommandFn run;
  bool long_running;
};

constexpr std::array<CommandEntry, 9> kCommands = {{
    {"scan", scan_command, true},
    {"clean", clean_command, true},
    {"clean_managed", clean_managed_command, true},
    {"clean_elevated", clean_elevated_command, true},
    {"init_rules", init_rules_command, false},
    {"save_results", save_results_command, false},
    {"load_results", load_results_command, false},
    {"reset_allowed_paths", reset_allowed_paths_command, false},
    {"get_category_metadata", get_category_metadata_command, false},
}};

// Runs one command. A command that ends abnormally (a poisoned lock, an exception from below)
// fails its call with the reason; the lock it held stays poisoned.
void run_command(const CommandEntry& entry, Invocation& call, CommandContext& context) {
  try {
    entry.run(call, context);
  } catch (const std::exception& error) {
    spdlog::error("command {} ended abnormally: {}", entry.name, error.what());
    call.reject(std::string("Internal error: ") + error.what());
  } catch (...) {
    spdlog::error("command {} ended abnormally", entry.name);
    call.reject("Internal error");
  }
}

}  // namespace

bool dispatch_command(std::unique_ptr<Invocation>& call, CommandContext& context) {
  for (const CommandEntry& entry : kCommands) {
    if (entry.name != call->command()) continue;
    if (!entry.long_running) {
      run_command(entry, *call, context);
      call.reset();
      return true;
    }
    std::shared_ptr<Invocation> task_call(std::move(call));
    context.runtime.spawn(
        [&entry, task_call, &context] { run_command(entry, *task_call, context); });
    return true;
  }
  return false;
}

}  // namespace kestrum
