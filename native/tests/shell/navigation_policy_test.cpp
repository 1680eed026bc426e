/*
 * Checks decide_navigation against a table: each Case pairs a NavigationRequest with the expected
 * Allow, Refuse or OpenExternally, and a failure names its row by its description. click builds a
 * left-button link click, and with applies one change to a copy of it, so most rows differ from a
 * plain click in a single field. The rows cover the app's own host, links leaving for other
 * schemes with and without modifier keys or a new window, requests that no click started, and
 * addresses that must be refused whatever starts them.
 */
#include "shell/navigation_policy.hpp"

#include <gtest/gtest.h>

namespace kestrum::shell {
namespace {

using enum NavigationDecision;
using enum NavigationKind;

struct Case {
  const char* what;
  NavigationRequest request;
  NavigationDecision expected;
};

// Button 1 is the plain click; the middle-button row sets 2 and is refused.
NavigationRequest click(NavigationKind kind, const char* uri) {
  NavigationRequest request;
  request.kind = kind;
  request.uri = uri;
  request.link_click = true;
  request.mouse_button = 1;
  return request;
}

// The request is taken by value, so the change is made to a copy and the row gets the changed
// request.
template <class Change>
NavigationRequest with(NavigationRequest request, Change change) {
  change(request);
  return request;
}

TEST(NavigationPolicy, Table) {
  // Rows written as {kind, uri} carry no click, as from a script, a form or a plain load; a new
  // window to https without a click is refused, with one open externally.
  const Case cases[] = {
      {"the start page", {Navigation, "kestrum://app/index.html"}, Allow},
      {"a link inside the page", click(Navigation, "kestrum://app/index.html#list"), Allow},
      {"a Ctrl-click inside the page",
       with(click(Navigation, "kestrum://app/x"), [](auto& r) { r.ctrl = true; }), Allow},
      {"another host of the scheme", {Navigation, "kestrum://app.example/index.html"}, Refuse},
      {"the scheme without the host", {Navigation, "kestrum:///index.html"}, Refuse},
      {"a new window of the page itself", click(NewWindow, "kestrum://app/index.html"), Refuse},
      {"target _blank to https", click(NewWindow, "https://example.org/"), OpenExternally},
      {"target _blank to http", click(NewWindow, "http://example.org/"), OpenExternally},
      {"target _blank to mailto", click(NewWindow, "mailto:me@example.org"), OpenExternally},
      {"target _blank to tel", click(NewWindow, "tel:+4912345"), OpenExternally},
      {"scheme in capitals", click(NewWindow, "HTTPS://example.org/"), OpenExternally},
      {"Ctrl-click to https",
       with(click(Navigation, "https://example.org/"), [](auto& r) { r.ctrl = true; }),
       OpenExternally},
      {"Shift-click to https",
       with(click(Navigation, "https://example.org/"), [](auto& r) { r.shift = true; }),
       OpenExternally},
      {"a plain click to https", click(Navigation, "https://example.org/"), Refuse},
      {"Alt held", with(click(NewWindow, "https://example.org/"), [](auto& r) { r.alt = true; }),
       Refuse},
      {"Meta held", with(click(NewWindow, "https://example.org/"), [](auto& r) { r.meta = true; }),
       Refuse},
      {"middle button",
       with(click(NewWindow, "https://example.org/"), [](auto& r) { r.mouse_button = 2; }), Refuse},
      {"window.open by a script", {NewWindow, "https://example.org/"}, Refuse},
      {"target _blank to file", click(NewWindow, "file:///etc/passwd"), Refuse},
      {"target _blank to javascript", click(NewWindow, "javascript:alert(1)"), Refuse},
      {"target _blank to ftp", click(NewWindow, "ftp://example.org/"), Refuse},
      {"a script leaving for https", {Navigation, "https://example.org/"}, Refuse},
      {"a form to file", {Navigation, "file:///home/me"}, Refuse},
      {"about:blank", {Navigation, "about:blank"}, Refuse},
      {"about:blank under automation",
       with(NavigationRequest{Navigation, "about:blank"},
            [](auto& r) { r.controlled_by_automation = true; }),
       Allow},
      {"data address", {Navigation, "data:text/html,<p>x</p>"}, Refuse},
      {"empty address", {Navigation, ""}, Refuse},
  };
  for (const Case& c : cases) {
    // Streaming c.what names the row that failed.
    EXPECT_EQ(decide_navigation(c.request), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace kestrum::shell
