#include "shell/page_link.hpp"

#include <string>
#include <string_view>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "shell/app_config.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/page_token.hpp"

namespace kestrum::shell {
namespace {

// The script world in which the message handler lives. No script of the page can run in it: only
// the forwarder below, which is put into the top frame alone. A frame inside the page therefore
// has no handler at all, in any world.
constexpr const char* kBridgeWorld = "kestrum-bridge";
// The event by which the page's stand-in handler hands a text to the forwarder. Worlds share the
// document, not their scripts' objects; an event's text detail is seen by both.
constexpr const char* kPostEvent = "kestrum-bridge-post";

// The page's side, in its own world, top frame only, before its scripts run: the token and the
// stand-in of window.webkit.messageHandlers.kestrum that the page posts through. Both are fixed,
// so that no later script can swap them.
constexpr const char* kPageSideScript = R"js((() => {{
  const define = (name, value) => Object.defineProperty(window, name,
      {{ value, writable: false, enumerable: false, configurable: false }});
  define("{token_global}", "{token}");
  const dispatch = EventTarget.prototype.dispatchEvent;
  const Post = CustomEvent;
  const main = window;
  const handler = Object.freeze({{ postMessage(text) {{
    dispatch.call(main, new Post("{event}", {{ detail: String(text) }}));
  }} }});
  define("webkit", Object.freeze({{ messageHandlers: Object.freeze({{ "{handler}": handler }}) }}));
}})();)js";

// The forwarder, in the bridge's world of the top frame: each text the stand-in hands over goes to
// the real handler.
constexpr const char* kForwarderScript = R"js((() => {{
  const handler = window.webkit.messageHandlers["{handler}"];
  window.addEventListener("{event}", (event) => {{
    if (typeof event.detail === "string") handler.postMessage(event.detail);
  }});
}})();)js";

using UserScriptPtr = GRefPtr<WebKitUserScript, webkit_user_script_unref>;

// Adds a script that every load of the program's page runs in its top frame, in the page's world
// or in `world`.
void add_top_frame_script(WebKitUserContentManager* manager, const std::string& source,
                          WebKitUserScriptInjectionTime when, const char* world = nullptr) {
  const std::string own_pages = std::string(app::kOrigin) + "/*";
  const char* const allow_list[] = {own_pages.c_str(), nullptr};
  // The page's own world has no name to give: a script for it is made without one.
  const UserScriptPtr script(
      world == nullptr
          ? webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, when,
                                   allow_list, nullptr)
          : webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                             when, world, allow_list, nullptr));
  webkit_user_content_manager_add_script(manager, script.get());
}

void on_batch_evaluated(GObject* view, GAsyncResult* result, gpointer /*unused*/) {
  GError* raw_error = nullptr;
  GObjectPtr<JSCValue> value(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &raw_error));
  const GErrorPtr error(raw_error);
  if (error) spdlog::warn("the page did not take a batch of answers: {}", error->message);
}

}  // namespace

void PageLink::attach(WebKitWebView* view) {
  view_ = view;
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  // Connected before the handler exists, so that no message is missed.
  const std::string signal = fmt::format("script-message-received::{}", kMessageHandlerName);
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_script_message), this);
  // Only in the bridge's world, so that the page's frames have none (see kBridgeWorld).
  webkit_user_content_manager_register_script_message_handler_in_world(manager, kMessageHandlerName,
                                                                       kBridgeWorld);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "destroy", G_CALLBACK(on_view_destroyed), this);
}

void PageLink::schedule_delivery() {
  g_idle_add(on_woken, this);
}

gboolean PageLink::on_woken(gpointer self) {
  auto& link = *static_cast<PageLink*>(self);
  const auto wait = link.pace_.wait(DeliveryPace::Clock::now());
  if (wait.count() == 0) return deliver(self);
  // Until then the outbox keeps what comes in: it wakes nobody before it has been emptied.
  g_timeout_add(static_cast<guint>(wait.count()), deliver, self);
  return G_SOURCE_REMOVE;
}

void PageLink::on_script_message(WebKitUserContentManager* /*manager*/,
                                 WebKitJavascriptResult* result, gpointer self) {
  auto& link = *static_cast<PageLink*>(self);
  if (link.view_ == nullptr) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // The contract posts texts; anything else is read as an empty text, which no request is.
  std::string text;
  if (jsc_value_is_string(value)) {
    // With its length, so that a NUL byte inside cannot cut the text short unseen.
    const GBytesPtr bytes(jsc_value_to_string_as_bytes(value));
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    text.assign(data != nullptr ? data : "", size);
  }
  const char* page_uri = webkit_web_view_get_uri(link.view_);
  link.bridge_.handle_posted(text, page_uri != nullptr ? page_uri : "");
}

void PageLink::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto& link = *static_cast<PageLink*>(self);
  if (event == WEBKIT_LOAD_STARTED) link.begin_page();
  if (event == WEBKIT_LOAD_FINISHED) {
    const char* uri = webkit_web_view_get_uri(view);
    spdlog::info("page loaded: {}", uri != nullptr ? uri : "");
  }
}

void PageLink::begin_page() {
  // A new token for every load, in place before the new document's scripts run: the script is
  // replaced while the load starts, before the scheme handler has answered the document.
  const std::string token = new_page_token();
  bridge_.begin_page(token);
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view_);
  webkit_user_content_manager_remove_all_scripts(manager);
  const std::string page_side =
      fmt::format(kPageSideScript, fmt::arg("token_global", kTokenGlobal), fmt::arg("token", token),
                  fmt::arg("event", kPostEvent), fmt::arg("handler", kMessageHandlerName));
  add_top_frame_script(manager, page_side, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START);
  const std::string forwarder = fmt::format(kForwarderScript, fmt::arg("event", kPostEvent),
                                            fmt::arg("handler", kMessageHandlerName));
  add_top_frame_script(manager, forwarder, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                       kBridgeWorld);
  if (!page_script_.empty()) {
    add_top_frame_script(manager, page_script_, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END);
  }
}

void PageLink::on_view_destroyed(GtkWidget* /*view*/, gpointer self) {
  static_cast<PageLink*>(self)->view_ = nullptr;
}

gboolean PageLink::deliver(gpointer self) {
  auto& link = *static_cast<PageLink*>(self);
  link.pace_.delivered(DeliveryPace::Clock::now());
  Outbox::Batch batch = link.outbox_.take_batch(kMaxBatchBytes);
  if (!batch.json_array.empty() && link.view_ != nullptr) {
    // The call is written around the batch in place (the batch has room for it). Its shape, a
    // named function called with one JSON array, is one that the page's script engine reads as
    // quickly as JSON.parse would read the array (measured: no slower for a scan's answer).
    static_assert(std::string_view("window.").size() + std::string_view(kReceiverGlobal).size() +
                      std::string_view(".receive(").size() + std::string_view(");").size() <=
                  Outbox::kWrapRoom);
    std::string& script = batch.json_array;
    script.insert(0, fmt::format("window.{}.receive(", kReceiverGlobal));
    script += ");";
    webkit_web_view_evaluate_javascript(link.view_, script.data(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, on_batch_evaluated, nullptr);
  }
  // What did not fit goes at the pace's next turn; the outbox wakes nobody until it is empty.
  if (batch.more) {
    g_timeout_add(static_cast<guint>(DeliveryPace::kInterval.count()), deliver, self);
  }
  return G_SOURCE_REMOVE;
}

}  // namespace kestrum::shell
