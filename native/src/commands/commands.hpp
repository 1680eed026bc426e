// The nine native commands. Each reads its own arguments from the call and answers it once.
#pragma once

#include "commands/command_context.hpp"
#include "commands/invocation.hpp"

namespace kestrum {

// Long commands (run as tasks).
void scan_command(Invocation& call, CommandContext& context);
void clean_command(Invocation& call, CommandContext& context);
void clean_managed_command(Invocation& call, CommandContext& context);
void clean_elevated_command(Invocation& call, CommandContext& context);

// Quick commands (run on the calling thread).
void init_rules_command(Invocation& call, CommandContext& context);
void reset_allowed_paths_command(Invocation& call, CommandContext& context);
void get_category_metadata_command(Invocation& call, CommandContext& context);
void save_results_command(Invocation& call, CommandContext& context);
void load_results_command(Invocation& call, CommandContext& context);

}  // namespace kestrum
