/*
 * Each question refuses a path holding a NUL before asking the system, then uses the
 * std::filesystem overloads that take an error_code, so no call here throws.
 */
#include "platform/os_path.hpp"

#include <system_error>

namespace kestrum {

bool exists_following_links(const std::filesystem::path& path) {
  if (!os_can_name(path.native())) return false;
  std::error_code error;
  // A failure to read the metadata, lacking permission included, answers false, the same as a
  // missing path.
  return std::filesystem::exists(path, error);
}

bool exists_itself(const std::filesystem::path& path) {
  if (!os_can_name(path.native())) return false;
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

bool is_folder(const std::filesystem::path& path) {
  if (!os_can_name(path.native())) return false;
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

std::optional<std::filesystem::path> canonical_form(const std::filesystem::path& path) {
  if (!os_can_name(path.native())) return std::nullopt;
  std::error_code error;
  auto canonical = std::filesystem::canonical(path, error);
  if (error) return std::nullopt;
  return canonical;
}

}  // namespace kestrum
