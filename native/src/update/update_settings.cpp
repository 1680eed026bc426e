/*
 * Builds the updater's settings from values compiled into the build and answers the two questions
 * callers ask of them: whether a server is set, and where its update document lives.
 * `settings_with_test_overrides` takes a lookup function so tests can feed variables without
 * touching the real environment. Only the overrides ever fill `ca_file`.
 */
#include "update/update_settings.hpp"

#include <cstdlib>

#include "base/version.hpp"

// The build's values, written by CMake from its cache variables.
#include "update/build_settings.inc"

namespace kestrum::update {

UpdateSettings build_update_settings() {
  return UpdateSettings{
      .server_address = kBuildUpdateServer,
      .public_key = kBuildUpdatePublicKey,
      .ca_file = {},
      .current_version = std::string(version::kText),
      .platform = kBuildUpdatePlatform,
  };
}

bool updates_configured(const UpdateSettings& settings) {
  return !settings.server_address.empty();
}

std::string update_document_url(const UpdateSettings& settings) {
  std::string_view address = settings.server_address;
  while (!address.empty() && address.back() == '/')
    address.remove_suffix(1);
  return std::string(address) + "/latest/update.json";
}

std::optional<std::string> process_environment(std::string_view name) {
  // getenv needs a NUL-terminated name, so the view is copied first.
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

UpdateSettings settings_with_test_overrides(UpdateSettings settings,
                                            const EnvironmentLookup& lookup) {
  // A variable that is set but empty still replaces the built value: an empty
  // KESTRUM_UPDATE_SERVER turns updates off.
  if (auto server = lookup("KESTRUM_UPDATE_SERVER")) settings.server_address = std::move(*server);
  if (auto ca_file = lookup("KESTRUM_UPDATE_CA_FILE")) settings.ca_file = std::move(*ca_file);
  if (auto key = lookup("KESTRUM_UPDATE_PUBLIC_KEY")) settings.public_key = std::move(*key);
  return settings;
}

}  // namespace kestrum::update
