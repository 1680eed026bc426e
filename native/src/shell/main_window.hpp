// The program's one window "main": a GTK window titled "Kestrum", 800 by 600, holding the web
// view that shows the page. It enforces the navigation policy (shell/navigation_policy.hpp) and
// ends the program's main loop when it is closed.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>

namespace kestrum::shell {

class PageLink;

class MainWindow {
 public:
  struct Options {
    WebKitWebContext* context = nullptr;
    // The view of a WebKitWebDriver session (test variant only).
    bool controlled_by_automation = false;
    // Called once when the window has gone (closed by the user, a signal or the page).
    std::function<void()> on_closed;
  };

  MainWindow(Options options, PageLink& link);
  ~MainWindow();  // destroys the window if it is still there
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  void show_start_page();
  // As if the user closed it.
  void close();

  WebKitWebView* view() const { return view_; }
  GtkWindow* window() const { return window_; }

 private:
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_destroyed(GtkWidget* window, gpointer self);
  static void on_page_closed(WebKitWebView* view, gpointer self);
  static void on_web_process_terminated(WebKitWebView* view,
                                        WebKitWebProcessTerminationReason reason, gpointer self);

  Options options_;
  GtkWindow* window_ = nullptr;  // owned by GTK as a toplevel; cleared when destroyed
  WebKitWebView* view_ = nullptr;
};

}  // namespace kestrum::shell
