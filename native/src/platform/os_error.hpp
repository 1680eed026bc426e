// The text of an operating-system failure: the system's message, then " (os error N)",
// for example "No such file or directory (os error 2)". Every OS failure the system reports
// is worded here.
#pragma once

#include <string>
#include <system_error>

namespace kestrum {

std::string os_error_text(int code);
// For errors from the standard library: OS codes are worded as above, others by their message.
std::string os_error_text(const std::error_code& error);
// The text for the calling thread's current errno.
std::string last_os_error_text();

// An operating-system failure kept as its number, for callers that need more than the text.
struct OsError {
  int code = 0;

  // The failure's text, as os_error_text gives it.
  std::string text() const { return os_error_text(code); }
  bool operator==(const OsError&) const = default;
};

}  // namespace kestrum
