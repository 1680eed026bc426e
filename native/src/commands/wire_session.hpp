// The wire form of native-command calls, shared by every transport that speaks JSON texts:
//   request:          {"id": N, "cmd": "scan", "args": {...}}; a channel argument is {"channel": C}
//   answer:           {"id": N, "ok": VALUE} or {"id": N, "error": TEXT}
//   channel message:  {"channel": C, "seq": S, "message": MESSAGE}, S from 0 per channel
//   channel end:      {"channel": C, "end": S}, S messages sent, before the owning call's answer
// A line that is no request gets {"id": null, "error": TEXT}. Every output is one compact line.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "commands/command_context.hpp"

namespace kestrum {

class WireSession {
 public:
  // `write_line` gets each output line without its line break; it must write each line whole,
  // and is called from several threads.
  WireSession(CommandContext& context, std::function<void(const std::string&)> write_line);

  // Handles one request line. Quick commands answer before this returns; long ones later.
  void handle_line(std::string_view line);
  // Waits until every started command has answered.
  void finish();

 private:
  CommandContext& context_;
  std::function<void(const std::string&)> write_line_;
};

}  // namespace kestrum
