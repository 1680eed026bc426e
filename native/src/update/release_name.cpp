/*
 * Formats the two names a package must carry: the archive's top folder joins "kestrum", the
 * version and the platform with dashes, and the trusted comment joins them with spaces.
 */
#include "update/release_name.hpp"

#include <fmt/format.h>

namespace kestrum::update {

std::string release_folder_name(std::string_view version, std::string_view platform) {
  return fmt::format("kestrum-{}-{}", version, platform);
}

std::string release_trusted_comment(std::string_view version, std::string_view platform) {
  return fmt::format("kestrum {} {}", version, platform);
}

}  // namespace kestrum::update
