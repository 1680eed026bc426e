// The page bridge: the one entry of the page's requests and the one exit of what goes back.
//
// The contract with the page is src/bridge/protocol.ts at the repository root; both sides follow
// it, and a change to the wire form changes that file too. In short: the page posts one JSON text
// per request through the script message handler "kestrum" ({"id", "cmd", "args", "token"}); the
// program answers by calling window.__KESTRUM_BRIDGE__.receive(batch) with an array of answers,
// channel messages and channel ends, in the order produced.
//
// This core knows nothing of WebKit: the window hands it the posted texts with the address of the
// page that is showing, and takes batches out of its outbox (shell/outbox.hpp). Requests are
// accepted only from the program's own page (from its main frame alone: shell/page_link.hpp sees
// to that), and only with the token that the window gave the page at the start of its load;
// anything else is logged and left unanswered, since an answer would reach the real page under an
// id that it may be using itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "commands/command_context.hpp"
#include "shell/outbox.hpp"
#include "shell/plugin.hpp"

namespace kestrum::shell {

class PageBridge {
 public:
  PageBridge(CommandContext& commands, PluginRegistry& plugins, Outbox& outbox);

  // A page begins to load and is given `token`: what is still due to the page before is dropped.
  void begin_page(std::string token);

  // One text that the page posted. `page_uri` is the address of the page the window shows.
  void handle_posted(std::string_view text, std::string_view page_uri);

 private:
  CommandContext& commands_;
  PluginRegistry& plugins_;
  Outbox& outbox_;
  std::uint64_t page_ = 0;
  std::string token_;
};

}  // namespace kestrum::shell
