// The release script's output is what the updater installs: the script is run on a build-like
// folder, its folder is served as it is, and the updater finds and installs the release.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/temp_tree.hpp"
#include "update/update_fixtures.hpp"
#include "update/updater.hpp"

namespace kestrum::update {
namespace {

namespace fs = std::filesystem;

TEST(MakeRelease, TheUpdaterInstallsWhatTheScriptReleases) {
  const testing::Certificate certificate;
  const testing::SigningKey key;
  const testing::HttpsServer server(certificate);

  kestrum::testing::TempTree build;
  build.text_file("bin/kestrum", "#!/bin/sh\necho kestrum 0.2.0\n");
  build.text_file("bin/kestrum-helper", "#!/bin/sh\necho helper 0.2.0\n");
  build.text_file("bin/rules/cache_rules.yaml", "version: 2\n");
  build.text_file("bin/kestrum-bridge", "a development program, not shipped");
  fs::permissions(build / "bin/kestrum", fs::perms(0755));
  fs::permissions(build / "bin/kestrum-helper", fs::perms(0750));

  const std::string script = std::string(KESTRUM_SOURCE_DIR) + "/tools/make-release";
  for (const char* platform : {"linux-x86_64", "linux-aarch64"}) {
    testing::run_or_throw(
        script, {"--bin", (build / "bin").string(), "--out", server.root().string(), "--secret-key",
                 key.secret_key_file().string(), "--base-url", server.address(), "--version",
                 "0.2.0", "--platform", platform, "--notes", "Faster scans."});
  }
  const auto document =
      nlohmann::json::parse(testing::file_text(server.root() / "latest/update.json"));
  EXPECT_EQ(document["version"], "0.2.0");
  EXPECT_EQ(document["notes"], "Faster scans.");
  EXPECT_EQ(document["platforms"].size(), 2u);

  const UpdateSettings settings{server.address(), key.public_key_setting(),
                                certificate.certificate_file().string(), "0.1.0", "linux-aarch64"};
  auto found = check_for_update(settings);
  ASSERT_TRUE(found) << found.error();
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->url, server.address() + "/kestrum-0.2.0-linux-aarch64.tar.gz");

  kestrum::testing::TempTree installed;
  const fs::path install_dir = testing::make_installed_version(installed);
  auto done = download_and_install(settings, **found, install_dir, {});
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(testing::snapshot(install_dir),
            (testing::FolderSnapshot{{"kestrum", "755 file #!/bin/sh\necho kestrum 0.2.0\n"},
                                     {"kestrum-helper", "750 file #!/bin/sh\necho helper 0.2.0\n"},
                                     {"rules", "755 folder"},
                                     {"rules/cache_rules.yaml", "644 file version: 2\n"}}));
}

}  // namespace
}  // namespace kestrum::update
