/*
 * Finds the running program by reading the /proc/self/exe link; a failed read returns the OS error
 * text.
 */
#include <cerrno>
#include <system_error>

#include "platform/app_paths.hpp"
#include "platform/os_error.hpp"

namespace kestrum {

Result<std::filesystem::path> current_executable_path() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return Err(os_error_text(error));
  return path;
}

}  // namespace kestrum
