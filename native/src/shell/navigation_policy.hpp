// Where the window may go. The page lives in the program's own scheme and never leaves it: a
// navigation inside it is allowed; a link that would open a new browsing context (target "_blank",
// or clicked with Ctrl or Shift) with the primary button, without Alt or Meta, to an http, https,
// mailto or tel address is opened in the system's default handler instead; everything else is
// refused. A pure function of what WebKit reports, so that the table can be tested without it.
#pragma once

#include <string_view>

namespace kestrum::shell {

enum class NavigationKind {
  Navigation,  // the frame itself would load the address
  NewWindow,   // a new browsing context would be opened for it
};

struct NavigationRequest {
  NavigationKind kind = NavigationKind::Navigation;
  std::string_view uri;
  bool link_click = false;    // the user activated a link (not a script, a form or a reload)
  unsigned mouse_button = 0;  // 1 is the primary button; 0 when no button was involved
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool meta = false;
  // The test variant's view under WebKitWebDriver, which starts a session at "about:blank".
  bool controlled_by_automation = false;
};

enum class NavigationDecision {
  Allow,
  Refuse,
  OpenExternally,  // refuse in the window, open the address in the system's default handler
};

NavigationDecision decide_navigation(const NavigationRequest& request);

// An address of the program's own page: "kestrum://app/" and below.
bool is_app_uri(std::string_view uri);

// An address that the system's default handler may open for the page: http, https, mailto, tel.
bool is_external_uri(std::string_view uri);

}  // namespace kestrum::shell
