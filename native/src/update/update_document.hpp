// The update document the release server publishes at "/latest/update.json": our own JSON form,
// written down in the README.
//
//   {
//     "version": "0.2.0",                        semantic version of the release (required)
//     "notes": "What changed.",                  text (optional, "" when left out)
//     "pub_date": "2025-03-01T12:00:00Z",        publication date, RFC 3339 (optional)
//     "platforms": {                             one entry per package (required)
//       "linux-x86_64": {
//         "url": "https://.../kestrum-0.2.0-linux-x86_64.tar.gz",   HTTPS only
//         "signature": "untrusted comment: ...\n...\ntrusted comment: ...\n...\n"
//       },
//       "linux-aarch64": { ... }
//     }
//   }
//
// "signature" holds the text of the package's minisign signature file (.minisig) as it is.
// Members not listed here are ignored, so later documents may add some.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace kestrum::update {

// A release that is newer than the running program, with the package for this platform.
struct AvailableUpdate {
  std::string version;
  std::string notes;
  std::string pub_date;
  std::string url;        // where the package is
  std::string signature;  // its minisign signature file's text
};

// What the document offers a program of `current_version` on `platform`: none when the offered
// version is not newer by semantic-version precedence, or when no package is listed for the
// platform. A text that is not such a document, a malformed version or an unusable package
// entry (a URL that is not HTTPS, no signature) is an error.
Result<std::optional<AvailableUpdate>> read_update_document(std::string_view text,
                                                            std::string_view current_version,
                                                            std::string_view platform);

// Whether the URL uses HTTPS, the only scheme the updater speaks ("https://" in any case).
bool is_https_url(std::string_view url);

}  // namespace kestrum::update
