// The scheme of a URL, compared as RFC 3986 says: schemes are case-insensitive, so "HTTPS://x" has
// the scheme "https" as much as "https://x" does.
#pragma once

#include <string_view>

namespace kestrum {

// Whether `url` begins with the scheme `scheme` and its ":", ignoring the case of ASCII letters.
// `scheme` is given in lower case ("https", "mailto").
bool has_url_scheme(std::string_view url, std::string_view scheme);

}  // namespace kestrum
