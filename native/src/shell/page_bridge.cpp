/*
 * Checks each posted text in turn: first the sender's address, then the wire form, then the token.
 * Only after that does it build an invocation whose answers go to the outbox under the current
 * page number. Commands with the plugin prefix go to the plugin registry, the rest to the
 * dispatcher.
 */
#include "shell/page_bridge.hpp"

#include <memory>

#include <spdlog/spdlog.h>

#include "commands/args.hpp"
#include "commands/dispatcher.hpp"
#include "commands/wire_request.hpp"
#include "shell/navigation_policy.hpp"

namespace kestrum::shell {

PageBridge::PageBridge(CommandContext& commands, PluginRegistry& plugins, Outbox& outbox)
    : commands_(commands), plugins_(plugins), outbox_(outbox) {}

void PageBridge::begin_page(std::string token) {
  // The new number lets the outbox drop answers that are still arriving for the page before.
  ++page_;
  token_ = std::move(token);
  outbox_.begin_page(page_);
}

void PageBridge::handle_posted(std::string_view text, std::string_view page_uri) {
  if (!is_app_uri(page_uri)) {
    spdlog::warn("refused a request from {}: only the program's own page may send requests",
                 page_uri);
    return;
  }
  // The page number is captured now, so answers finished after a reload carry the old number and
  // the outbox drops them.
  const WireWriter write = [&outbox = outbox_, page = page_](std::string wire_object) {
    outbox.push(page, std::move(wire_object));
  };
  auto request = parse_wire_request(text);
  if (!request) return write(wire_request_error(request.error()));
  if (token_.empty() || request->token != token_) {
    spdlog::warn("refused request {} ({}): it does not carry the page's token", request->id,
                 request->command);
    return;
  }

  std::unique_ptr<Invocation> call = make_wire_invocation(std::move(*request), write);
  if (auto error = wire_args_error(*call)) return call->reject(std::move(*error));
  if (call->command().starts_with(kPluginCallPrefix)) return plugins_.call(std::move(call));
  spdlog::info("page request: {}", call->command());
  if (!dispatch_command(call, commands_)) call->reject(unknown_command_text(call->command()));
}

}  // namespace kestrum::shell
