#include "commands/dispatcher.hpp"

#include <array>
#include <string_view>

#include "commands/call_guard.hpp"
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

}  // namespace

// A command that ends abnormally (a poisoned lock, an exception from below) fails its call with
// the reason (commands/call_guard.hpp); the lock it held stays poisoned.
bool dispatch_command(std::unique_ptr<Invocation>& call, CommandContext& context) {
  for (const CommandEntry& entry : kCommands) {
    if (entry.name != call->command()) continue;
    if (!entry.long_running) {
      run_guarded(*call, [&] { entry.run(*call, context); });
      call.reset();
      return true;
    }
    spawn_guarded(context.runtime, std::move(call),
                  [&entry, &context](Invocation& task_call) { entry.run(task_call, context); });
    return true;
  }
  return false;
}

}  // namespace kestrum
