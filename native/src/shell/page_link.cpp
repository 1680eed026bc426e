#include "shell/page_link.hpp"

#include <string>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "shell/app_config.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/page_token.hpp"

namespace kestrum::shell {
namespace {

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
  webkit_user_content_manager_register_script_message_handler(manager, kMessageHandlerName);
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
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    text.assign(data != nullptr ? data : "", size);
    g_bytes_unref(bytes);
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
  const std::string source = fmt::format(
      "Object.defineProperty(window, \"{}\", {{value: \"{}\", writable: false, "
      "enumerable: false, configurable: false}});",
      kTokenGlobal, token);
  const std::string own_pages = std::string(app::kOrigin) + "/*";
  const char* const allow_list[] = {own_pages.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  if (!page_script_.empty()) {
    WebKitUserScript* extra =
        webkit_user_script_new(page_script_.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, allow_list, nullptr);
    webkit_user_content_manager_add_script(manager, extra);
    webkit_user_script_unref(extra);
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
    const std::string script =
        fmt::format("window.{}.receive({});", kReceiverGlobal, batch.json_array);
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
