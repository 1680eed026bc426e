/*
 * Gives the fixed name for a Linux build.
 */
#include "platform/platform_name.hpp"

namespace kestrum {

std::string_view platform_name() {
  return "linux";
}

}  // namespace kestrum
