// The WebKit side of the page bridge (shell/page_bridge.hpp holds the contract): it takes the
// texts that the page posts through the script message handler "kestrum" to the bridge, gives each
// page load its token before the page's own scripts run, and delivers the outbox to the page, one
// script evaluation per delivery, at the pace of shell/delivery_pace.hpp.
//
// Only the page's main frame can post. WebKit would give every frame a handler of its own and
// tell nobody which frame posted, so the real handler lives in a script world of the link's, where
// only its forwarder runs, in the top frame; the page's top frame gets a stand-in
// window.webkit.messageHandlers.kestrum that hands each text to the forwarder. A frame inside the
// page has no handler at all. (A frame of the page's own origin may still script the top frame
// itself, as any same-origin frame may; what it posts so is the main frame's.)
#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>
#include <string>

#include "shell/delivery_pace.hpp"
#include "shell/outbox.hpp"
#include "shell/page_bridge.hpp"

namespace kestrum::shell {

// The name of the script message handler, the page's receiving global and its token global
// (src/bridge/protocol.ts: MESSAGE_HANDLER, RECEIVER_GLOBAL, TOKEN_GLOBAL).
inline constexpr const char* kMessageHandlerName = "kestrum";
inline constexpr const char* kReceiverGlobal = "__KESTRUM_BRIDGE__";
inline constexpr const char* kTokenGlobal = "__KESTRUM_TOKEN__";

// About this much text goes into one evaluation; what is left waits for the next delivery.
inline constexpr std::size_t kMaxBatchBytes = 1 << 20;

class PageLink {
 public:
  PageLink(PageBridge& bridge, Outbox& outbox) : bridge_(bridge), outbox_(outbox) {}
  PageLink(const PageLink&) = delete;
  PageLink& operator=(const PageLink&) = delete;

  // Serves the view from now on (one view at a time). The view's user content manager must be
  // its own: the link registers the message handler and the token script on it.
  void attach(WebKitWebView* view);

  // A script that every load of the program's page runs once it is parsed (the test variant's).
  void set_page_script(std::string script) { page_script_ = std::move(script); }

  // The outbox's wake-up; any thread. Schedules the delivery on the main loop, at once or when
  // the pace allows.
  void schedule_delivery();

 private:
  static void on_script_message(WebKitUserContentManager* manager, WebKitJavascriptResult* result,
                                gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_view_destroyed(GtkWidget* view, gpointer self);
  static gboolean on_woken(gpointer self);
  static gboolean deliver(gpointer self);

  void begin_page();

  PageBridge& bridge_;
  Outbox& outbox_;
  WebKitWebView* view_ = nullptr;  // the widget owns itself; cleared when it is destroyed
  std::string page_script_;
  DeliveryPace pace_;  // main loop only
};

}  // namespace kestrum::shell
