/*
 * Checks the update settings a build carries and the helpers that read them. The default build
 * names no server and no CA file, holds the committed public key in Base64, and carries a version
 * the updater parses into the same major, minor and patch numbers as the version header. The
 * document URL is the server address with "latest/update.json" below it, and test overrides taken
 * from an environment lookup replace only the fields whose variable is set.
 */
#include "update/update_settings.hpp"

#include <gtest/gtest.h>

#include <map>

#include "base/version.hpp"
#include "support/package_version.hpp"
#include "update/minisign.hpp"
#include "update/semantic_version.hpp"
#include "update/update_fixtures.hpp"

namespace kestrum::update {
namespace {

TEST(UpdateSettings, TheDefaultBuildHasNoServerAndTheCommittedKey) {
  const UpdateSettings settings = build_update_settings();
  EXPECT_EQ(settings.server_address, "");
  EXPECT_FALSE(updates_configured(settings));
  EXPECT_EQ(settings.current_version, kestrum::testing::package_version());
  EXPECT_TRUE(settings.platform == "linux-x86_64" || settings.platform == "linux-aarch64")
      << settings.platform;
  EXPECT_EQ(settings.ca_file, "");

  // The key file is read from the source tree and encoded here, so the setting must hold its exact
  // bytes, and decoding that setting must give a usable minisign key.
  const std::string committed =
      testing::file_text(std::string(KESTRUM_SOURCE_DIR) + "/src/update/default_update_key.pub");
  EXPECT_EQ(settings.public_key, testing::base64(committed));
  EXPECT_TRUE(decode_public_key_setting(settings.public_key));
}

// The build accepts any version that looks semantic; the updater must be able to compare offers
// with it, and its numbers are the ones the rest of the program names.
TEST(UpdateSettings, TheBuildsVersionIsOneTheUpdaterCanCompare) {
  const auto parsed = parse_semantic_version(build_update_settings().current_version);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->major, version::kMajor);
  EXPECT_EQ(parsed->minor, version::kMinor);
  EXPECT_EQ(parsed->patch, version::kPatch);
}

TEST(UpdateSettings, TheDocumentLiesBelowTheServerAddress) {
  UpdateSettings settings;
  settings.server_address = "https://127.0.0.1:8443/";
  // A trailing slash on the address is not doubled, and an address without one gets a slash before
  // "latest".
  EXPECT_EQ(update_document_url(settings), "https://127.0.0.1:8443/latest/update.json");
  settings.server_address = "https://example.org/kestrum";
  EXPECT_EQ(update_document_url(settings), "https://example.org/kestrum/latest/update.json");
}

TEST(UpdateSettings, TestOverridesReplaceOnlyWhatIsSet) {
  const UpdateSettings built = build_update_settings();
  std::map<std::string, std::string> environment{{"KESTRUM_UPDATE_SERVER", "https://127.0.0.1:1"},
                                                 {"KESTRUM_UPDATE_CA_FILE", "/tmp/ca.pem"}};
  // The lambda reads the map by reference, so reassigning `environment` below changes what the
  // second call sees without a new lookup.
  const auto lookup = [&](std::string_view name) -> std::optional<std::string> {
    const auto found = environment.find(std::string(name));
    if (found == environment.end()) return std::nullopt;
    return found->second;
  };
  UpdateSettings changed = settings_with_test_overrides(built, lookup);
  EXPECT_EQ(changed.server_address, "https://127.0.0.1:1");
  EXPECT_EQ(changed.ca_file, "/tmp/ca.pem");
  EXPECT_EQ(changed.public_key, built.public_key);
  EXPECT_EQ(changed.current_version, built.current_version);

  // Only the key variable is set now, so the server address must fall back to the built value.
  environment = {{"KESTRUM_UPDATE_PUBLIC_KEY", "KEY"}};
  changed = settings_with_test_overrides(built, lookup);
  EXPECT_EQ(changed.public_key, "KEY");
  EXPECT_EQ(changed.server_address, built.server_address);
}

}  // namespace
}  // namespace kestrum::update
