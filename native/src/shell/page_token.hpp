// The token that a page load is given: 128 random bits as 32 hexadecimal digits. Only requests
// that carry the token of the page showing are taken (shell/page_bridge.hpp).
#pragma once

#include <string>

namespace kestrum::shell {

std::string new_page_token();

}  // namespace kestrum::shell
