// A virtual X display for tests that open the window: Xvfb on a display number it picks itself,
// stopped when the test ends.
#pragma once

#include <sys/types.h>

#include <string>

namespace kestrum::shell::testing {

class XvfbDisplay {
 public:
  XvfbDisplay();  // throws when Xvfb cannot be started
  ~XvfbDisplay();
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  // The value for DISPLAY, ":<n>".
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace kestrum::shell::testing
