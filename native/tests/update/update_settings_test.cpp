#include "update/update_settings.hpp"

#include <gtest/gtest.h>

#include <map>

#include "update/minisign.hpp"
#include "update/update_fixtures.hpp"

namespace kestrum::update {
namespace {

TEST(UpdateSettings, TheDefaultBuildHasNoServerAndTheCommittedKey) {
  const UpdateSettings settings = build_update_settings();
  EXPECT_EQ(settings.server_address, "");
  EXPECT_FALSE(updates_configured(settings));
  EXPECT_EQ(settings.current_version, "0.1.0");
  EXPECT_TRUE(settings.platform == "linux-x86_64" || settings.platform == "linux-aarch64")
      << settings.platform;
  EXPECT_EQ(settings.ca_file, "");

  const std::string committed =
      testing::file_text(std::string(KESTRUM_SOURCE_DIR) + "/src/update/default_update_key.pub");
  EXPECT_EQ(settings.public_key, testing::base64(committed));
  EXPECT_TRUE(decode_public_key_setting(settings.public_key));
}

TEST(UpdateSettings, TheDocumentLiesBelowTheServerAddress) {
  UpdateSettings settings;
  settings.server_address = "https://127.0.0.1:8443/";
  EXPECT_EQ(update_document_url(settings), "https://127.0.0.1:8443/latest/update.json");
  settings.server_address = "https://example.org/kestrum";
  EXPECT_EQ(update_document_url(settings), "https://example.org/kestrum/latest/update.json");
}

TEST(UpdateSettings, TestOverridesReplaceOnlyWhatIsSet) {
  const UpdateSettings built = build_update_settings();
  std::map<std::string, std::string> environment{{"KESTRUM_UPDATE_SERVER", "https://127.0.0.1:1"},
                                                 {"KESTRUM_UPDATE_CA_FILE", "/tmp/ca.pem"}};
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

  environment = {{"KESTRUM_UPDATE_PUBLIC_KEY", "KEY"}};
  changed = settings_with_test_overrides(built, lookup);
  EXPECT_EQ(changed.public_key, "KEY");
  EXPECT_EQ(changed.server_address, built.server_address);
}

}  // namespace
}  // namespace kestrum::update
