#include "base/url_scheme.hpp"

namespace kestrum {

bool has_url_scheme(std::string_view url, std::string_view scheme) {
  if (scheme.empty() || url.size() <= scheme.size() || url[scheme.size()] != ':') return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    const char c = url[i];
    // Only ASCII letters fold: a byte of a UTF-8 sequence never matches a scheme's character.
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != scheme[i]) return false;
  }
  return true;
}

}  // namespace kestrum
