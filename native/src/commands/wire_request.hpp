// The wire form of native-command calls, shared by every transport that speaks JSON texts (the
// bridge's lines, the window's posted messages):
//   request:          {"id": N, "cmd": "scan", "args": {...}}; a channel argument is {"channel": C}
//   answer:           {"id": N, "ok": VALUE} or {"id": N, "error": TEXT}
//   channel message:  {"channel": C, "seq": S, "message": MESSAGE}, S from 0 per channel
//   channel end:      {"channel": C, "end": S}, S messages sent, before the owning call's answer
// A text that is no request gets {"id": null, "error": TEXT}. Every output is one compact line.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/invocation.hpp"
#include "base/result.hpp"

namespace kestrum {

struct WireRequest {
  std::uint64_t id = 0;
  std::string command;
  // As sent; an empty object when the request has none. Not checked to be an object here: that
  // is the call's own error (`wire_args_error`), answered under its id.
  nlohmann::json args = nlohmann::json::object();
  // The sender's "token" member, when it has a text one (the window checks it; others ignore it).
  std::optional<std::string> token;
};

// Reads one request text; the error is the text of the {"id": null, ...} answer.
Result<WireRequest> parse_wire_request(std::string_view text);

// The output for a text that was no request.
std::string wire_request_error(std::string_view text);

// Receives each output text whole, in the order produced; called from several threads. The text
// is the writer's to keep (a scan's answer runs to megabytes).
using WireWriter = std::function<void(std::string)>;

// The call of a request: its channels and its answer go to `write` in the wire form above.
std::unique_ptr<Invocation> make_wire_invocation(WireRequest request, WireWriter write);

// The rejection text of a call whose arguments are no JSON object; none when they are one.
std::optional<std::string> wire_args_error(const Invocation& call);

}  // namespace kestrum
