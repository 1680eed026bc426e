// Whether the operating system can name a path at all. System calls read a path only up to a NUL
// byte, so a path holding one would silently stand for another file: such a path names nothing.
#pragma once

#include <string_view>

namespace kestrum {

inline bool os_can_name(std::string_view path) {
  return path.find('\0') == std::string_view::npos;
}

}  // namespace kestrum
