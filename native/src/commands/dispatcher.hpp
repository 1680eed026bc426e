// The one handler of native commands: quick commands run on the calling thread and answer before
// it returns; long commands become tasks on the context's runtime and answer when they end.
#pragma once

#include <memory>

#include "commands/command_context.hpp"
#include "commands/invocation.hpp"

namespace kestrum {

// Takes the call (moving it out of `call`) when its name is one of the nine commands, exactly;
// otherwise leaves it untouched and answers false, and the transport rejects it as unknown.
bool dispatch_command(std::unique_ptr<Invocation>& call, CommandContext& context);

}  // namespace kestrum
