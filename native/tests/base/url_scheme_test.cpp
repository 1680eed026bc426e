/*
 * Checks has_url_scheme, which compares the scheme at the very start without regard to case and
 * requires a colon right after it.
 */
#include "base/url_scheme.hpp"

#include <gtest/gtest.h>

namespace kestrum {
namespace {

TEST(UrlScheme, ComparesWithoutRegardToCase) {
  struct Case {
    const char* url;
    const char* scheme;
    bool has_it;
  };
  // "https:" alone matches, since nothing is needed after the colon. "https" without a colon, a
  // leading space, a longer scheme such as "httpsx", or a prefix such as "xhttps" does not.
  const Case cases[] = {
      {"https://example.org/", "https", true},
      {"HTTPS://example.org/", "https", true},
      {"HtTpS://example.org/", "https", true},
      {"mailto:me@example.org", "mailto", true},
      {"MAILTO:me@example.org", "mailto", true},
      {"https:", "https", true},
      {"http://example.org/", "https", false},
      {"https-like://example.org/", "https", false},
      {"httpsx://example.org/", "https", false},
      {"https", "https", false},
      {" https://example.org/", "https", false},
      {"xhttps://example.org/", "https", false},
      {"", "https", false},
      {"https://example.org/", "http", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(has_url_scheme(c.url, c.scheme), c.has_it) << c.url << " " << c.scheme;
  }
}

}  // namespace
}  // namespace kestrum
