// The updater against a real HTTPS server on 127.0.0.1, with packages and signatures made for
// each test. Every refused update must leave the installed folder exactly as it was, and nothing
// of the update beside it.
#include "update/updater.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "support/temp_tree.hpp"
#include "support/unprivileged.hpp"
#include "update/update_fixtures.hpp"

namespace kestrum::update {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::PackageEntry;
using Kind = PackageEntry::Kind;

// Each test gets its own server, settings pointing at it with our key and certificate, and a
// freshly made installed version of 0.1.0 whose snapshot is taken before the test body runs, so
// any later change to that folder shows in expect_installed_version_unchanged.
class UpdaterTest : public ::testing::Test {
 protected:
  // Made once for the suite and shared by all its tests, which only read them; other_key_ signs
  // with a key the settings do not name.
  static void SetUpTestSuite() {
    certificate_ = new testing::Certificate();
    key_ = new testing::SigningKey();
    other_key_ = new testing::SigningKey();
  }
  // Deleted after the last test of the suite, when no fixture object uses them any more.
  static void TearDownTestSuite() {
    delete certificate_;
    delete key_;
    delete other_key_;
  }

  // Serves a package with these entries, signed with our key (its trusted comment naming the
  // test release unless another is given), and gives the update offering it as the test release.
  AvailableUpdate publish(const std::vector<PackageEntry>& entries,
                          const std::string& name = "kestrum-0.2.0.tar.gz", bool legacy = false,
                          const std::string& trusted_comment = testing::kTestReleaseComment) {
    // The package is written into the server's own folder, so it is served at the address plus
    // `name`; publishing under a name already used writes that same path again.
    const fs::path package = server_.root() / name;
    testing::write_package(package, entries);
    // The fields go in the order AvailableUpdate is built with: version, notes, publication date,
    // URL and signature text. The signature is made from the bytes just written, so changing the
    // file afterwards leaves it stale.
    return {testing::kTestVersion, "notes", "2025-03-01T12:00:00Z", server_.address() + "/" + name,
            key_->sign(package, legacy, trusted_comment)};
  }

  // The updater asks for this path below the server address, as update_document_url builds it.
  void publish_document(const std::string& text) const { server_.put("latest/update.json", text); }
  // Lists only linux-x86_64, the platform in settings_, so the offer is found for that platform
  // alone.
  static json document(const std::string& version, const AvailableUpdate& update) {
    return {
        {"version", version},
        {"notes", update.notes},
        {"pub_date", update.pub_date},
        {"platforms", {{"linux-x86_64", {{"url", update.url}, {"signature", update.signature}}}}}};
  }

  void expect_installed_version_unchanged() const {
    // A snapshot holds kind, permission bits and content of each entry, so even a changed mode bit
    // of an installed file fails here.
    EXPECT_EQ(testing::snapshot(install_dir_), before_);
    // Nothing of the update is left beside the installed folder.
    EXPECT_EQ(testing::names_in(installed_.root()), std::set<std::string>{"kestrum"});
  }

  static testing::Certificate* certificate_;
  static testing::SigningKey* key_;
  static testing::SigningKey* other_key_;

  // Members are initialized in declaration order: server_ needs certificate_, settings_ needs
  // server_'s address, and before_ needs install_dir_, which needs installed_, so this order must
  // stay.
  testing::HttpsServer server_{*certificate_};
  // Server address, public key setting, CA file, current version and platform, in that order; the
  // CA file lets the updater verify the test server's self-signed certificate.
  UpdateSettings settings_{server_.address(), key_->public_key_setting(),
                           certificate_->certificate_file().string(), "0.1.0",
                           testing::kTestPlatform};
  kestrum::testing::TempTree installed_;
  fs::path install_dir_ = testing::make_installed_version(installed_);
  testing::FolderSnapshot before_ = testing::snapshot(install_dir_);
};

// Static members need a definition outside the class; they stay null until SetUpTestSuite runs.
testing::Certificate* UpdaterTest::certificate_ = nullptr;
testing::SigningKey* UpdaterTest::key_ = nullptr;
testing::SigningKey* UpdaterTest::other_key_ = nullptr;

TEST_F(UpdaterTest, CheckFindsANewerVersion) {
  // The offer of 0.2.0 is newer than the current 0.1.0, so the check must return it with the
  // document's URL, signature and date unchanged.
  const AvailableUpdate offered = publish(testing::release_entries("new"));
  publish_document(document("0.2.0", offered).dump());
  // The result is an expected of an optional: the outer part fails on errors, the inner one is
  // empty when no newer version is offered.
  auto found = check_for_update(settings_);
  ASSERT_TRUE(found) << found.error();
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->version, "0.2.0");
  EXPECT_EQ((*found)->url, offered.url);
  EXPECT_EQ((*found)->signature, offered.signature);
  EXPECT_EQ((*found)->pub_date, "2025-03-01T12:00:00Z");
}

TEST_F(UpdaterTest, CheckFindsNoUpdateInAnEqualOlderOrPreReleaseVersion) {
  const AvailableUpdate offered = publish(testing::release_entries("new"));
  // None of these is newer than 0.1.0: an equal version, an older one, a pre-release of 0.1.0,
  // which ranks below 0.1.0, and build metadata, which semantic versioning ignores when comparing.
  for (const char* version : {"0.1.0", "0.0.1", "0.1.0-rc.2", "0.1.0+later.build"}) {
    publish_document(document(version, offered).dump());
    auto found = check_for_update(settings_);
    ASSERT_TRUE(found) << version << ": " << found.error();
    EXPECT_FALSE(found->has_value()) << version;
  }
}

TEST_F(UpdaterTest, CheckRefusesDocumentsThatAreNotJsonOrTooLarge) {
  const std::string document_url = server_.address() + "/latest/update.json";
  publish_document("<html>Not found</html>");
  auto found = check_for_update(settings_);
  ASSERT_FALSE(found);
  EXPECT_TRUE(found.error().starts_with("The update document is not JSON: ")) << found.error();

  // Past 1 MiB, with the length announced and without it.
  publish_document(R"({"version": "0.2.0", "notes": ")" + std::string(kMaxDocumentBytes, 'x') +
                   "\"}");
  found = check_for_update(settings_);
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), "Could not read the update document: " + document_url +
                               ": the answer is larger than 1048576 bytes");
  // Below "/unsized" the same document must fail the same way, so the limit has to hold while
  // reading and not only on a length announced in advance.
  settings_.server_address = server_.address() + "/unsized";
  found = check_for_update(settings_);
  ASSERT_FALSE(found);
  EXPECT_TRUE(found.error().ends_with(": the answer is larger than 1048576 bytes"))
      << found.error();

  // A path where nothing is served gives an HTTP error, and the message must carry its 404 status.
  settings_.server_address = server_.address() + "/nothing-here";
  found = check_for_update(settings_);
  ASSERT_FALSE(found);
  EXPECT_TRUE(found.error().starts_with("Could not read the update document: ")) << found.error();
  EXPECT_NE(found.error().find("404"), std::string::npos) << found.error();
}

TEST_F(UpdaterTest, CheckSpeaksOnlyVerifiedHttps) {
  publish_document(document("0.2.0", publish(testing::release_entries("new"))).dump());

  UpdateSettings plain = settings_;
  // substr(5) drops "https", so the same host and port are addressed over plain http, which must
  // be refused by its scheme.
  plain.server_address = "http" + server_.address().substr(5);
  auto found = check_for_update(plain);
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), "The update server's address is not an HTTPS address");

  UpdateSettings system_trust = settings_;
  // Without the CA file the TLS verification of the self-signed certificate fails, and the read is
  // reported as an error.
  system_trust.ca_file.clear();  // the system's store does not know our certificate
  found = check_for_update(system_trust);
  ASSERT_FALSE(found);
  EXPECT_TRUE(found.error().starts_with("Could not read the update document: ")) << found.error();

  UpdateSettings redirected = settings_;
  // The server's "/redirect-http" path redirects to plain http and must fail, while
  // "/redirect-https" must succeed, so redirects may be followed only while they stay on HTTPS.
  redirected.server_address = server_.address() + "/redirect-http";
  found = check_for_update(redirected);
  ASSERT_FALSE(found) << "a redirect to http:// was followed";

  redirected.server_address = server_.address() + "/redirect-https";
  found = check_for_update(redirected);
  ASSERT_TRUE(found) << found.error();
  EXPECT_TRUE(found->has_value());
}

TEST_F(UpdaterTest, AGoodSignatureInstallsTheNewVersion) {
  struct Case {
    const char* what;
    bool legacy;
    const char* served_as;  // prefix of the server's path
    bool length_known;
  };
  // The prehashed signature is served with a known length and the legacy one from "unsized/",
  // where no total is reported, so both signature forms and both ways of reporting progress are
  // covered.
  for (const Case& c :
       {Case{"prehashed", false, "", true}, Case{"legacy", true, "unsized/", false}}) {
    // Each case gets its own installed folder, so the first install does not change what the
    // second replaces.
    kestrum::testing::TempTree tree;
    const fs::path install_dir = testing::make_installed_version(tree);
    AvailableUpdate update = publish(testing::release_entries(c.what), "package.tar.gz", c.legacy);
    // Set by hand because publish names the file at the server root, while the second case reads
    // it through the "unsized/" prefix.
    update.url = server_.address() + "/" + c.served_as + "package.tar.gz";
    const auto size = fs::file_size(server_.root() / "package.tar.gz");

    std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> reports;
    auto installed =
        download_and_install(settings_, update, install_dir,
                             [&](std::uint64_t received, std::optional<std::uint64_t> total) {
                               reports.emplace_back(received, total);
                             });
    ASSERT_TRUE(installed) << c.what << ": " << installed.error();
    EXPECT_EQ(testing::snapshot(install_dir), testing::release_snapshot(c.what)) << c.what;
    // Only "kestrum" may remain beside the installed folder: no downloaded package or old version
    // is left there.
    EXPECT_EQ(testing::names_in(tree.root()), std::set<std::string>{"kestrum"}) << c.what;

    ASSERT_FALSE(reports.empty()) << c.what;
    // The last report must reach the file size, each report must have received more than the one
    // before, and the total must be the size when it is known and empty otherwise.
    EXPECT_EQ(reports.back().first, size) << c.what;
    for (std::size_t i = 0; i < reports.size(); ++i) {
      if (i > 0) {
        EXPECT_GT(reports[i].first, reports[i - 1].first) << c.what;
      }
      EXPECT_EQ(reports[i].second,
                c.length_known ? std::optional<std::uint64_t>(size) : std::nullopt)
          << c.what;
    }
  }
}

TEST_F(UpdaterTest, RefusedUpdatesLeaveTheInstalledVersionAsItWas) {
  // Appends one extra entry to an otherwise valid release, so that entry alone can be the reason
  // for refusal.
  const auto release_with = [](PackageEntry extra) {
    auto entries = testing::release_entries("new");
    entries.push_back(std::move(extra));
    return entries;
  };
  struct Case {
    const char* what;
    std::function<AvailableUpdate()> prepare;
    const char* error_part;
  };
  // The new release as published, then changed by `change` before it is offered.
  const auto offered_changed = [&](std::function<void(AvailableUpdate&)> change) {
    // `change` is copied into the returned function because the parameter ends when
    // offered_changed returns, while the case is prepared later in the loop.
    return [this, change] {
      AvailableUpdate update = publish(testing::release_entries("new"));
      change(update);
      return update;
    };
  };
  // The new release, offered at another path of the server.
  const auto offered_at = [&](std::string path) {
    return offered_changed(
        [this, path](AvailableUpdate& update) { update.url = server_.address() + path; });
  };
  // Cases that use offered_changed publish under the same package name, so each overwrites the
  // package of the one before; all cases run against the same installed folder and the snapshot
  // taken before them.
  const Case cases[] = {
      {"signed with another key", offered_changed([&](AvailableUpdate& update) {
         // The package is the genuine one, so only the signing key differs from what the settings
         // expect.
         update.signature = other_key_->sign(server_.root() / "kestrum-0.2.0.tar.gz");
       }),
       "The update was signed with the key "},
      {"a signature of another file", offered_changed([&](AvailableUpdate& update) {
         // A valid signature by our key, but over other bytes; publishing it also puts
         // other.tar.gz on the server, which is never offered.
         update.signature = publish(testing::release_entries("other"), "other.tar.gz").signature;
       }),
       "The update's signature does not match the downloaded file"},
      {"a changed byte", offered_changed([&](AvailableUpdate&) {
         std::string bytes = testing::file_text(server_.root() / "kestrum-0.2.0.tar.gz");
         // Flips the lowest bit of the middle byte after signing, so the signature made before no
         // longer matches the served file.
         bytes[bytes.size() / 2] ^= 0x01;
         server_.put("kestrum-0.2.0.tar.gz", bytes);
       }),
       "The update's signature does not match the downloaded file"},
      {"an older release's trusted comment rewritten to name this one",
       [&] {
         // Signed with an older release's trusted comment, which is then rewritten to name this
         // release; minisign's global signature covers the trusted comment, so the edit must be
         // caught.
         AvailableUpdate update = publish(testing::release_entries("old"), "kestrum-0.2.0.tar.gz",
                                          false, "kestrum 0.0.5 linux-x86_64");
         const std::string old_comment = "trusted comment: kestrum 0.0.5 linux-x86_64";
         update.signature.replace(update.signature.find(old_comment), old_comment.size(),
                                  "trusted comment: " + testing::kTestReleaseComment);
         return update;
       },
       "The update's signature has a trusted comment that was not signed"},
      {"no signature", offered_changed([](AvailableUpdate& update) { update.signature.clear(); }),
       "The update has no signature"},
      {"an http:// address",
       offered_changed([](AvailableUpdate& update) { update.url = "http" + update.url.substr(5); }),
       "The update's address is not an HTTPS address"},
      {"a redirect to http://", offered_at("/redirect-http/kestrum-0.2.0.tar.gz"),
       "Could not download the update: "},
      {"a download cut off in the middle", offered_at("/cut/kestrum-0.2.0.tar.gz"),
       "Could not download the update: "},
      {"a missing package", offered_at("/no-such-package.tar.gz"),
       "Could not download the update: "},
      {"an entry climbing out",
       [&] {
         // The path goes three folders up from the top folder, out of any folder it would be
         // unpacked into.
         return publish(release_with({testing::kTestRelease + "/../../../x", Kind::File, "evil"}));
       },
       "The update package is refused: the entry \"kestrum-0.2.0-linux-x86_64/../../../x\" climbs "
       "out"},
      {"an absolute entry",
       [&] {
         // An absolute path; after each case the loop checks that nothing was written there.
         return publish(release_with({"/tmp/kestrum-updater-evil", Kind::File, "evil"}));
       },
       "The update package is refused: the entry \"/tmp/kestrum-updater-evil\" has an absolute"},
      {"a link pointing out",
       [&] {
         // The link's own name lies inside the top folder, but its target points three levels up,
         // out of it.
         return publish(
             release_with({testing::kTestRelease + "/rules/up", Kind::Symlink, "../../.."}));
       },
       "The update package is refused: the entry \"kestrum-0.2.0-linux-x86_64/rules/up\" is a "
       "link"},
      {"no program in the package",
       [&] {
         // Only the helper, executable, so the top folder lacks the main program.
         return publish({{testing::kTestRelease + "/kestrum-helper", Kind::File, "x", 0755}});
       },
       "The update package is refused: its top folder holds no program \"kestrum\""},
  };
  for (const auto& c : cases) {
    // prepare runs here, so each case publishes its package just before it is tried.
    const AvailableUpdate update = c.prepare();
    // No progress callback is passed; an empty one is accepted.
    auto installed = download_and_install(settings_, update, install_dir_, {});
    ASSERT_FALSE(installed) << c.what;
    EXPECT_TRUE(installed.error().starts_with(c.error_part)) << c.what << ": " << installed.error();
    expect_installed_version_unchanged();
    // Checked after every case, so a write there by any case before would also show.
    EXPECT_FALSE(fs::exists("/tmp/kestrum-updater-evil")) << c.what;
  }
}

TEST_F(UpdaterTest, OnlyTheReleaseItsSignatureNamesIsInstalled) {
  // The comment an offer of 0.2.0 for linux-x86_64 must carry, quoted as the error messages quote
  // it.
  const std::string offered = "\"kestrum 0.2.0 linux-x86_64\"";
  struct Case {
    const char* what;
    std::string top;
    std::string trusted_comment;
    std::string error;
  };
  // The first four differ in the trusted comment and must fail on it; the last has the right
  // comment but a package whose top folder names another release, which can only be seen after the
  // download.
  const Case cases[] = {
      {"an older release", "kestrum-0.0.5-linux-x86_64", "kestrum 0.0.5 linux-x86_64",
       "The update is refused: its signature is for \"kestrum 0.0.5 linux-x86_64\", not for " +
           offered},
      {"another platform's release", "kestrum-0.2.0-linux-aarch64", "kestrum 0.2.0 linux-aarch64",
       "The update is refused: its signature is for \"kestrum 0.2.0 linux-aarch64\", not for " +
           offered},
      {"a comment that names no release", testing::kTestRelease, "kestrum test release",
       "The update is refused: its signature is for \"kestrum test release\", not for " + offered},
      {"a comment with more after it", testing::kTestRelease, "kestrum 0.2.0 linux-x86_64 beta",
       "The update is refused: its signature is for \"kestrum 0.2.0 linux-x86_64 beta\", not for " +
           offered},
      {"a package with another top folder", "kestrum-0.0.5-linux-x86_64",
       testing::kTestReleaseComment,
       "The update package is refused: the entry \"kestrum-0.0.5-linux-x86_64/\" is not inside "
       "the top folder \"kestrum-0.2.0-linux-x86_64\""},
  };
  for (const Case& c : cases) {
    // Offered as a server would: a document of the new version naming a genuine signed package.
    const AvailableUpdate package = publish(testing::release_entries(c.what, c.top),
                                            "package.tar.gz", false, c.trusted_comment);
    // The document names 0.2.0 and a genuinely signed package, so the check succeeds in each case
    // and the refusal must come from download_and_install.
    publish_document(document(testing::kTestVersion, package).dump());
    auto found = check_for_update(settings_);
    ASSERT_TRUE(found) << c.what << ": " << found.error();
    ASSERT_TRUE(found->has_value()) << c.what;

    bool downloaded = false;
    auto installed = download_and_install(
        settings_, **found, install_dir_,
        [&](std::uint64_t, std::optional<std::uint64_t>) { downloaded = true; });
    ASSERT_FALSE(installed) << c.what;
    EXPECT_EQ(installed.error(), c.error) << c.what;
    // A signature naming another release is refused before the download.
    EXPECT_EQ(downloaded, c.trusted_comment == testing::kTestReleaseComment) << c.what;
    expect_installed_version_unchanged();
  }
}

TEST_F(UpdaterTest, SchemesAreReadWithoutRegardToCase) {
  // "HTTPS" replaces the first five letters, so only the scheme changes case; host and path stay
  // as they were.
  const auto in_capitals = [](const std::string& url) { return "HTTPS" + url.substr(5); };
  AvailableUpdate offered = publish(testing::release_entries("new"));
  offered.url = in_capitals(offered.url);
  publish_document(document(testing::kTestVersion, offered).dump());
  // Both the server address and the package URL are in capitals, so both the check and the
  // download must accept them.
  settings_.server_address = in_capitals(server_.address());

  auto found = check_for_update(settings_);
  ASSERT_TRUE(found) << found.error();
  ASSERT_TRUE(found->has_value());
  auto installed = download_and_install(settings_, **found, install_dir_, {});
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(testing::snapshot(install_dir_), testing::release_snapshot("new"));
}

TEST_F(UpdaterTest, AFailingProgressReportStopsTheDownload) {
  const AvailableUpdate update = publish(testing::release_entries("new"));
  // A callback that throws aborts the download; its message is carried into the error after the
  // URL.
  auto installed = download_and_install(settings_, update, install_dir_,
                                        [](std::uint64_t, std::optional<std::uint64_t>) {
                                          throw std::runtime_error("the window went away");
                                        });
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(),
            "Could not download the update: " + update.url + ": the window went away");
  expect_installed_version_unchanged();
}

TEST_F(UpdaterTest, AWrongUpdateKeySettingIsRefusedBeforeTheDownload) {
  const AvailableUpdate update = publish(testing::release_entries("new"));
  // Base64 of text that starts like a minisign key file but holds no key, so decoding the setting
  // fails before anything is fetched.
  settings_.public_key = testing::base64("untrusted comment: not a key\n");
  auto installed = download_and_install(settings_, update, install_dir_, {});
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "The update public key is not a minisign public key file");
  // A valid key of another pair: it decodes, but the package is signed by key_, so the key check
  // refuses it.
  settings_.public_key = other_key_->public_key_setting();
  installed = download_and_install(settings_, update, install_dir_, {});
  ASSERT_FALSE(installed);
  EXPECT_TRUE(installed.error().starts_with("The update was signed with the key "));
  expect_installed_version_unchanged();
}

// Checks of the installed folder come before any download, so these need no server: the update
// points at a port where nothing answers.
class UpdaterInstallFolder : public ::testing::Test {
 protected:
  // Starts from the built settings, so the server address may be empty; the key is replaced by
  // key_, so update_'s signature matches the configured key and only the folder checks can fail.
  UpdaterInstallFolder() { settings_.public_key = key_.public_key_setting(); }

  testing::SigningKey key_;
  kestrum::testing::TempTree tree_;
  // key_ and tree_ are declared before update_, so they exist when it is initialized; the signed
  // file "package" serves only to give a signature.
  const AvailableUpdate update_{"0.2.0", "", "", "https://127.0.0.1:9/never-fetched.tar.gz",
                                key_.sign(tree_.text_file("package", "p"))};
  UpdateSettings settings_ = [] {
    UpdateSettings settings = build_update_settings();
    settings.platform = testing::kTestPlatform;  // the release the update names
    return settings;
  }();
};

TEST_F(UpdaterInstallFolder, AFolderTheUserCannotWriteFailsWithAClearError) {
  // Skipped when running privileged, where permission bits would not stop writing.
  if (!kestrum::testing::runs_unprivileged()) return;
  kestrum::testing::TempTree installed;
  const fs::path install_dir = testing::make_installed_version(installed);
  const auto before = testing::snapshot(install_dir);
  // Both the parent folder and the installed folder itself must be writable; the first round locks
  // the parent, the second the installed folder.
  for (const fs::path& locked : {installed.root(), install_dir}) {
    fs::permissions(locked, fs::perms(0555));
    auto result = download_and_install(settings_, update_, install_dir, {});
    // Restored right after the call and before the assertions, so a failed assertion does not
    // leave a locked folder behind.
    fs::permissions(locked, fs::perms(0755));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Cannot install the update: the folder \"" + locked.string() +
                                  "\" cannot be written by this user (Permission denied (os "
                                  "error 13))");
    EXPECT_EQ(testing::snapshot(install_dir), before);
    EXPECT_EQ(testing::names_in(installed.root()), std::set<std::string>{"kestrum"});
  }
}

TEST_F(UpdaterInstallFolder, OnlyAProgramFolderIsReplaced) {
  // A folder holding a file but no "kestrum" program; the error carries the system's reason for
  // the missing file.
  tree_.text_file("not-a-program/notes.txt", "mine");
  auto result = download_and_install(settings_, update_, tree_ / "not-a-program", {});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Cannot install the update: the folder \"" +
                                (tree_ / "not-a-program").string() +
                                "\" does not hold the program \"kestrum\" (No such file or "
                                "directory (os error 2))");

  testing::make_installed_version(tree_);
  // "linked" is a symbolic link to a valid program folder, and it must still be refused, because
  // the install folder itself has to be a real folder.
  tree_.symlink("linked", tree_ / "kestrum");
  result = download_and_install(settings_, update_, tree_ / "linked", {});
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("is not a folder"), std::string::npos) << result.error();
  // The refused folder keeps its file untouched after both attempts.
  EXPECT_EQ(testing::file_text(tree_ / "not-a-program/notes.txt"), "mine");
}

}  // namespace
}  // namespace kestrum::update
