// A line-based transport of native-command calls: each line one request in the wire form of
// commands/wire_request.hpp, each output one line.
#pragma once

#include <string_view>

#include "commands/command_context.hpp"
#include "commands/wire_request.hpp"

namespace kestrum {

class WireSession {
 public:
  // `write_line` gets each output line without its line break; it must write each line whole,
  // and is called from several threads.
  WireSession(CommandContext& context, WireWriter write_line);

  // Handles one request line. Quick commands answer before this returns; long ones later.
  void handle_line(std::string_view line);
  // Waits until every started command has answered.
  void finish();

 private:
  CommandContext& context_;
  WireWriter write_line_;
};

}  // namespace kestrum
