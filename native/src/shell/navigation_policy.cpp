/*
 * Implements the navigation table as pure checks on the request's fields. The rule for opening
 * externally is tested first, then the rule for navigating inside the program's page; anything
 * left is refused.
 */
#include "shell/navigation_policy.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "base/url_scheme.hpp"
#include "shell/app_config.hpp"

namespace kestrum::shell {

bool is_app_uri(std::string_view uri) {
  const std::string prefix = std::string(app::kOrigin) + "/";
  // substr clamps to the text's length, so a shorter uri simply compares unequal. The origin
  // alone, without the slash, is not an app address.
  return uri.substr(0, prefix.size()) == prefix;
}

bool is_external_uri(std::string_view uri) {
  static constexpr std::array<std::string_view, 4> kSchemes = {"http", "https", "mailto", "tel"};
  return std::any_of(kSchemes.begin(), kSchemes.end(),
                     [uri](std::string_view scheme) { return has_url_scheme(uri, scheme); });
}

NavigationDecision decide_navigation(const NavigationRequest& request) {
  const bool opens_new_context =
      request.kind == NavigationKind::NewWindow || request.ctrl || request.shift;
  // Example: a Ctrl-click with button 1 on an https link opens externally. The same click with Alt
  // also held falls through and is refused, because an https address is not an app address.
  if (request.link_click && request.mouse_button == 1 && opens_new_context && !request.alt &&
      !request.meta && is_external_uri(request.uri)) {
    return NavigationDecision::OpenExternally;
  }
  // One window: the page never opens a second one, not even of its own.
  if (request.kind == NavigationKind::Navigation &&
      (is_app_uri(request.uri) ||
       (request.controlled_by_automation && request.uri == "about:blank"))) {
    return NavigationDecision::Allow;
  }
  return NavigationDecision::Refuse;
}

}  // namespace kestrum::shell
