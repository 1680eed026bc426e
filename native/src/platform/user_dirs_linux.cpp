/*
 * Builds the per-user data and log folders from XDG_DATA_HOME or the home folder, each step giving
 * nothing when the step before it has no answer.
 */
#include <cstdlib>

#include "platform/home.hpp"
#include "platform/user_dirs.hpp"

namespace kestrum {
namespace {

std::optional<std::filesystem::path> data_home() {
  const char* env = std::getenv("XDG_DATA_HOME");
  // Checking that the first character is '/' rejects empty and relative values alike.
  if (env != nullptr && *env == '/') return std::filesystem::path(env);
  const auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / ".local" / "share";
}

}  // namespace

std::optional<std::filesystem::path> app_data_dir(std::string_view identifier) {
  auto base = data_home();
  if (!base) return std::nullopt;
  return *base / identifier;
}

std::optional<std::filesystem::path> app_log_dir(std::string_view identifier) {
  auto data = app_data_dir(identifier);
  if (!data) return std::nullopt;
  return *data / "logs";
}

}  // namespace kestrum
