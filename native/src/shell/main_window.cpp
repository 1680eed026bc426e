/*
 * Builds the one GTK window and its web view and hands the view to the page link. It also wires
 * the view's policy, close and crash signals to static callbacks that recover the MainWindow from
 * their user data. A navigation decision is made by turning WebKit's action into a
 * NavigationRequest for decide_navigation and applying its answer. When GTK destroys the window,
 * on_destroyed clears both pointers and calls on_closed once.
 */
#include "shell/main_window.hpp"

#include <spdlog/spdlog.h>

#include <string>

#include "shell/app_config.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/navigation_policy.hpp"
#include "shell/page_link.hpp"
#include "shell/system_open.hpp"

namespace kestrum::shell {
namespace {

// Copies the fields that decide_navigation reads from WebKit's action. The uri is only borrowed,
// so the request must not outlive the text it points to.
NavigationRequest describe(WebKitNavigationAction* action, WebKitPolicyDecisionType type,
                           const char* uri, bool automation) {
  const guint modifiers = webkit_navigation_action_get_modifiers(action);
  NavigationRequest request;
  request.kind = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? NavigationKind::NewWindow
                                                                       : NavigationKind::Navigation;
  request.uri = uri;
  request.link_click =
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  request.mouse_button = webkit_navigation_action_get_mouse_button(action);
  request.ctrl = (modifiers & GDK_CONTROL_MASK) != 0;
  request.shift = (modifiers & GDK_SHIFT_MASK) != 0;
  request.alt = (modifiers & GDK_MOD1_MASK) != 0;
  // Both the Meta and the Super modifiers count as meta.
  request.meta = (modifiers & (GDK_META_MASK | GDK_SUPER_MASK)) != 0;
  request.controlled_by_automation = automation;
  return request;
}

}  // namespace

MainWindow::MainWindow(Options options, PageLink& link) : options_(std::move(options)) {
  // A user content manager of its own: the page link puts the handler and the token script on it.
  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  view_ = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", options_.context, "user-content-manager", content.get(),
      "is-controlled-by-automation", options_.controlled_by_automation, nullptr));
  // Attached before any load, so the link's handler and scripts are in place when show_start_page
  // loads the page.
  link.attach(view_);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_page_closed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  const std::string title(app::kWindowTitle);
  gtk_window_set_title(window_, title.c_str());
  gtk_window_set_default_size(window_, app::kWindowWidth, app::kWindowHeight);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroyed), this);
  gtk_widget_show_all(GTK_WIDGET(window_));
}

MainWindow::~MainWindow() {
  if (window_ != nullptr) {
    // Cleared first: gtk_widget_destroy emits "destroy" at once, and on_destroyed would otherwise
    // call on_closed from inside the destructor.
    options_.on_closed = nullptr;
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
}

void MainWindow::show_start_page() {
  const std::string start(app::kStartPage);
  webkit_web_view_load_uri(view_, start.c_str());
}

void MainWindow::close() {
  if (window_ != nullptr) gtk_window_close(window_);
}

gboolean MainWindow::on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer self) {
  // Response decisions carry no navigation action, so they are left to WebKit. Every other type is
  // decided here, and returning TRUE tells WebKit that a decision was made.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // WebKit's own handling
  auto& window = *static_cast<MainWindow*>(self);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* raw_uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A null address becomes an empty text, which is neither an app address nor an external one, so
  // decide_navigation refuses it.
  const std::string uri = raw_uri != nullptr ? raw_uri : "";

  switch (decide_navigation(
      describe(action, type, uri.c_str(), window.options_.controlled_by_automation))) {
    case NavigationDecision::Allow:
      webkit_policy_decision_use(decision);
      break;
    case NavigationDecision::OpenExternally:
      webkit_policy_decision_ignore(decision);
      // The lambda holds its own copy of uri, so the text stays valid whenever the result is
      // reported.
      open_with_default_handler(uri, [uri](Status<> opened) {
        if (!opened) spdlog::warn("could not open {}: {}", uri, opened.error());
      });
      break;
    case NavigationDecision::Refuse:
      spdlog::warn("refused to leave the program's page for {}", uri);
      webkit_policy_decision_ignore(decision);
      break;
  }
  return TRUE;
}

void MainWindow::on_destroyed(GtkWidget* /*window*/, gpointer self) {
  auto& window = *static_cast<MainWindow*>(self);
  // Destroying the toplevel also destroys the view it holds. Both pointers are cleared so that
  // close and the destructor then do nothing.
  window.window_ = nullptr;
  window.view_ = nullptr;
  // Moved out before the call, so on_closed runs at most once and is empty afterwards.
  if (auto closed = std::move(window.options_.on_closed)) closed();
}

void MainWindow::on_page_closed(WebKitWebView* /*view*/, gpointer self) {
  static_cast<MainWindow*>(self)->close();
}

void MainWindow::on_web_process_terminated(WebKitWebView* /*view*/,
                                           WebKitWebProcessTerminationReason reason,
                                           gpointer self) {
  // An empty window helps nobody: the page starts over.
  spdlog::error("the page's web process ended ({}); loading the page again",
                reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "ended for its memory use");
  // Loading the start page again starts a new load, so the page link gives the new document a
  // fresh token.
  static_cast<MainWindow*>(self)->show_start_page();
}

}  // namespace kestrum::shell
