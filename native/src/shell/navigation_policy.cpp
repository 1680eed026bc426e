#include "shell/navigation_policy.hpp"

#include <array>
#include <string>

#include "shell/app_config.hpp"

namespace kestrum::shell {
namespace {

// The scheme of an absolute address, in lower case (schemes are case-insensitive); empty when it
// has none.
std::string scheme_of(std::string_view uri) {
  const auto colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme;
  for (const char c : uri.substr(0, colon)) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9' && !scheme.empty()) || c == '+' || c == '-' ||
                         c == '.';
    if (!allowed) return {};
    scheme.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return scheme;
}

}  // namespace

bool is_app_uri(std::string_view uri) {
  const std::string prefix = std::string(app::kOrigin) + "/";
  return uri.substr(0, prefix.size()) == prefix;
}

bool is_external_uri(std::string_view uri) {
  static constexpr std::array<std::string_view, 4> kSchemes = {"http", "https", "mailto", "tel"};
  const std::string scheme = scheme_of(uri);
  for (std::string_view allowed : kSchemes) {
    if (scheme == allowed) return true;
  }
  return false;
}

NavigationDecision decide_navigation(const NavigationRequest& request) {
  const bool opens_new_context =
      request.kind == NavigationKind::NewWindow || request.ctrl || request.shift;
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
