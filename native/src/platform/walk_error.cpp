/*
 * Formats a walk failure, putting the path first when one is known.
 */
#include "base/text.hpp"
#include "platform/walker.hpp"

namespace kestrum {

std::string WalkError::message() const {
  if (!path) return os_error.text();
  return "IO error for operation on " + path_lossy_text(*path) + ": " + os_error.text();
}

}  // namespace kestrum
