#include "commands/wire_session.hpp"

#include <memory>

#include "commands/args.hpp"
#include "commands/dispatcher.hpp"

namespace kestrum {

WireSession::WireSession(CommandContext& context, WireWriter write_line)
    : context_(context), write_line_(std::move(write_line)) {}

void WireSession::handle_line(std::string_view line) {
  auto request = parse_wire_request(line);
  if (!request) return write_line_(wire_request_error(request.error()));
  std::unique_ptr<Invocation> call = make_wire_invocation(std::move(*request), write_line_);
  if (auto error = wire_args_error(*call)) return call->reject(std::move(*error));
  if (!dispatch_command(call, context_)) call->reject(unknown_command_text(call->command()));
}

void WireSession::finish() {
  context_.runtime.wait_idle();
}

}  // namespace kestrum
