// Where the updater looks for releases and which key their packages must be signed with.
//
// The values are fixed when the program is built (the CMake cache variables KESTRUM_UPDATE_SERVER,
// KESTRUM_UPDATE_PUBLIC_KEY and KESTRUM_UPDATE_PLATFORM, with the program's version from
// base/version.hpp). A build without a server (the default) has its updates off. Only the test
// variant of the window program lets its environment replace some of them, through
// `settings_with_test_overrides`; the release build never calls it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kestrum::update {

struct UpdateSettings {
  std::string server_address;   // "https://updates.example.org", the document below it; "": none
  std::string public_key;       // Base64 of a minisign public key file: 152 characters
  std::string ca_file;          // empty: the system's trust store; else a PEM file to trust
  std::string current_version;  // the running program's semantic version, "1.2.3"
  std::string platform;         // the package to ask for: "linux-x86_64" or "linux-aarch64"
};

// The settings compiled into this build.
UpdateSettings build_update_settings();

// Whether the settings name an update server: without one, updates are off.
bool updates_configured(const UpdateSettings& settings);

// The address of the update document: the server address (without a trailing "/") followed by
// "/latest/update.json".
std::string update_document_url(const UpdateSettings& settings);

// Reads a variable of the environment; none when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;
// The process's own environment.
std::optional<std::string> process_environment(std::string_view name);

// The settings with these variables, when set, in place of the built values: KESTRUM_UPDATE_SERVER
// (the server address), KESTRUM_UPDATE_CA_FILE (a PEM file to trust instead of the system's
// store) and KESTRUM_UPDATE_PUBLIC_KEY (the public key). For the test variant only.
UpdateSettings settings_with_test_overrides(UpdateSettings settings,
                                            const EnvironmentLookup& lookup);

}  // namespace kestrum::update
