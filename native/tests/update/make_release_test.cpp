// The release script's output is what the updater installs: the script is run on a build-like
// folder, its folder is served as it is, and the updater finds and installs the release. Before
// it writes anything, the script makes sure the programs are built for the platform named and
// that the secret key is the other half of the build's public key.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/process.hpp"
#include "support/package_version.hpp"
#include "support/temp_tree.hpp"
#include "update/update_fixtures.hpp"
#include "update/updater.hpp"

namespace kestrum::update {
namespace {

namespace fs = std::filesystem;

// The values of the ELF header's machine field; the script checks each program's field against the
// platform given by --platform.
constexpr std::uint16_t kMachineX86_64 = 62;
constexpr std::uint16_t kMachineAarch64 = 183;
constexpr std::uint16_t kMachineRiscV = 243;

// The 64-byte header of a 64-bit little-endian ELF program for `machine`, followed by `mark`:
// all the script reads of a program.
std::string elf_program(std::uint16_t machine, const std::string& mark) {
  // Bytes left zero keep the rest of the header empty; only the class, byte order, version, file
  // type and machine are set.
  std::string header(64, '\0');
  // The literal is split so that the hex escape does not swallow the following E, which is itself
  // a hex digit.
  header.replace(0, 4,
                 "\x7f"
                 "ELF");
  header[4] = 2;   // 64-bit
  header[5] = 1;   // little-endian
  header[6] = 1;   // ELF version 1
  header[16] = 2;  // an executable
  // The machine field is 16 bits at offset 18, written low byte first for little-endian, so 183
  // gives the bytes 183 and 0.
  header[18] = static_cast<char>(machine & 0xff);
  header[19] = static_cast<char>(machine >> 8);
  // The mark after the header makes each program's bytes distinct, so the installed snapshot shows
  // which build was installed.
  return header + mark;
}

// A build's program folder, its programs built for `machine`.
fs::path make_bin(const kestrum::testing::TempTree& build, std::uint16_t machine) {
  // kestrum, kestrum-helper and the rules file are what the first test later finds installed;
  // kestrum-bridge also sits in bin but does not appear there.
  build.text_file("bin/kestrum", elf_program(machine, "kestrum 0.2.0"));
  build.text_file("bin/kestrum-helper", elf_program(machine, "helper 0.2.0"));
  build.text_file("bin/rules/cache_rules.yaml", "version: 2\n");
  build.text_file("bin/kestrum-bridge", "a development program, not shipped");
  // Different modes, 0755 and 0750, let the snapshot show that the release kept each program's
  // rights.
  fs::permissions(build / "bin/kestrum", fs::perms(0755));
  fs::permissions(build / "bin/kestrum-helper", fs::perms(0750));
  return build / "bin";
}

// The exit status and standard error of one script run; status is -1 when the script could not be
// started or no exit code was given.
struct ScriptRun {
  int status = -1;
  std::string error;
};

// The script runs straight from the source tree, so the tests check the script that is checked in.
ScriptRun run_script(const std::vector<std::string>& arguments) {
  const std::string script = std::string(KESTRUM_SOURCE_DIR) + "/tools/make-release";
  auto run = run_process(script, arguments);
  if (!run) return {-1, run.error().text()};
  return {run->status.code().value_or(-1), run->standard_error};
}

TEST(MakeRelease, TheUpdaterInstallsWhatTheScriptReleases) {
  const testing::Certificate certificate;
  const testing::SigningKey key;
  const testing::HttpsServer server(certificate);

  // Both platforms are released into the same served folder, so update.json must end up listing
  // both of them and not only the last one.
  for (const auto& [platform, machine] :
       {std::pair{"linux-x86_64", kMachineX86_64}, std::pair{"linux-aarch64", kMachineAarch64}}) {
    kestrum::testing::TempTree build;
    testing::run_or_throw(
        std::string(KESTRUM_SOURCE_DIR) + "/tools/make-release",
        {"--bin", make_bin(build, machine).string(), "--out", server.root().string(),
         "--secret-key", key.secret_key_file().string(), "--public-key", key.public_key_setting(),
         "--base-url", server.address(), "--version", "0.2.0", "--platform", platform, "--notes",
         "Faster scans."});
  }
  const auto document =
      nlohmann::json::parse(testing::file_text(server.root() / "latest/update.json"));
  EXPECT_EQ(document["version"], "0.2.0");
  EXPECT_EQ(document["notes"], "Faster scans.");
  EXPECT_EQ(document["platforms"].size(), 2u);

  // The installed version 0.1.0 is older than the released 0.2.0, so the check must find an update
  // for linux-aarch64.
  const UpdateSettings settings{server.address(), key.public_key_setting(),
                                certificate.certificate_file().string(), "0.1.0", "linux-aarch64"};
  auto found = check_for_update(settings);
  ASSERT_TRUE(found) << found.error();
  ASSERT_TRUE(found->has_value());
  // The package URL is made from --base-url and the name kestrum-VERSION-PLATFORM.tar.gz.
  EXPECT_EQ((*found)->url, server.address() + "/kestrum-0.2.0-linux-aarch64.tar.gz");

  kestrum::testing::TempTree installed;
  const fs::path install_dir = testing::make_installed_version(installed);
  auto done = download_and_install(settings, **found, install_dir, {});
  ASSERT_TRUE(done) << done.error();
  // Only the programs and the rules appear, with their modes kept, and the rules file arrives with
  // 644; kestrum-bridge is not installed.
  EXPECT_EQ(testing::snapshot(install_dir),
            (testing::FolderSnapshot{
                {"kestrum", "755 file " + elf_program(kMachineAarch64, "kestrum 0.2.0")},
                {"kestrum-helper", "750 file " + elf_program(kMachineAarch64, "helper 0.2.0")},
                {"rules", "755 folder"},
                {"rules/cache_rules.yaml", "644 file version: 2\n"}}));
}

TEST(MakeRelease, AReleaseEveryInstalledCopyWouldRefuseIsNeverWritten) {
  const testing::SigningKey key;
  const testing::SigningKey other_key;
  kestrum::testing::TempTree build;
  const fs::path bin = make_bin(build, kMachineX86_64);
  // Each case differs from a good run in a single argument or a single file, so its error must
  // come from one check alone.
  const auto arguments = [&](const testing::SigningKey& secret, const std::string& platform) {
    return std::vector<std::string>{"--bin",        bin.string(),
                                    "--out",        (build / "release").string(),
                                    "--secret-key", secret.secret_key_file().string(),
                                    "--public-key", key.public_key_setting(),
                                    "--base-url",   "https://updates.example.org",
                                    "--version",    "0.2.0",
                                    "--platform",   platform};
  };
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::vector<std::string> arguments;
    std::string error_part;
  };
  // In the riscv case the script names the machine by its number, 243, because it has no platform
  // name for it.
  const Case cases[] = {
      {"a secret key of another key pair", [] {}, arguments(other_key, "linux-x86_64"),
       "make-release: the secret key " + other_key.secret_key_file().string() +
           " does not belong to the public key given by --public-key (the build's "
           "KESTRUM_UPDATE_PUBLIC_KEY): every installed copy would refuse the release ("},
      {"x86_64 programs released for linux-aarch64", [] {}, arguments(key, "linux-aarch64"),
       "make-release: " + (bin / "kestrum").string() +
           " is built for x86_64, not for linux-aarch64 (--platform)\n"},
      {"a helper of another machine",
       [&] { build.text_file("bin/kestrum-helper", elf_program(kMachineRiscV, "helper")); },
       arguments(key, "linux-x86_64"),
       "make-release: " + (bin / "kestrum-helper").string() +
           " is built for ELF machine 243, not for linux-x86_64 (--platform)\n"},
      {"a program that is no ELF program",
       [&] { build.text_file("bin/kestrum-helper", "#!/bin/sh\necho helper\n"); },
       arguments(key, "linux-x86_64"),
       "make-release: " + (bin / "kestrum-helper").string() + " is not a 64-bit ELF program\n"},
      {"a platform that cannot be checked", [] {}, arguments(key, "linux-riscv64"),
       "make-release: cannot check programs for the platform linux-riscv64: only linux-x86_64 "
       "and linux-aarch64 are known\n"},
      {"no public key",
       [] {},
       {"--bin", bin.string(), "--out", (build / "release").string(), "--secret-key",
        key.secret_key_file().string(), "--base-url", "https://updates.example.org"},
       "make-release: --public-key is required (the build's KESTRUM_UPDATE_PUBLIC_KEY)\n"},
  };
  for (const Case& c : cases) {
    // prepare may overwrite a file in bin; make_bin at the end of each pass rewrites the whole
    // folder, so the next case starts from a good build.
    c.prepare();
    const ScriptRun run = run_script(c.arguments);
    // Only the start of the error is compared, because the key-mismatch message goes on past its
    // open parenthesis.
    EXPECT_EQ(run.status, 1) << c.what << ": " << run.error;
    EXPECT_TRUE(run.error.starts_with(c.error_part)) << c.what << ": " << run.error;
    // No release folder at all: every check has to come before the script writes anything.
    EXPECT_FALSE(fs::exists(build / "release")) << c.what;
    make_bin(build, kMachineX86_64);
  }
  // The same build with the right key and platform is released.
  const ScriptRun good = run_script(arguments(key, "linux-x86_64"));
  // The same arguments succeed once bin is good again, so the failures above came from the cases
  // and not from the setup.
  EXPECT_EQ(good.status, 0) << good.error;
  // The signature file next to the package shows that a signed package was written.
  EXPECT_TRUE(fs::exists(build / "release/kestrum-0.2.0-linux-x86_64.tar.gz.minisig"));
}

// `make package` gives no --version: the release is of the version the build compiles in.
TEST(MakeRelease, WithoutAVersionItReleasesTheVersionOfPackageJson) {
  const testing::SigningKey key;
  kestrum::testing::TempTree build;
  // The run has no --version and no --notes, so the version can only come from package.json.
  const ScriptRun run = run_script(
      {"--bin", make_bin(build, kMachineX86_64).string(), "--out", (build / "release").string(),
       "--secret-key", key.secret_key_file().string(), "--public-key", key.public_key_setting(),
       "--base-url", "https://updates.example.org", "--platform", "linux-x86_64"});
  ASSERT_EQ(run.status, 0) << run.error;
  // The expected version is read from package.json by the test's own helper, apart from the
  // script.
  const std::string version = kestrum::testing::package_version();
  EXPECT_TRUE(fs::exists(build / "release" / ("kestrum-" + version + "-linux-x86_64.tar.gz")))
      << run.error;
  const auto document =
      nlohmann::json::parse(testing::file_text(build / "release/latest/update.json"));
  EXPECT_EQ(document["version"], version);
}

TEST(MakePackage, WithoutArgumentsItPrintsItsUsageBeforeBuildingAnything) {
  kestrum::testing::TempTree tree;
  // build_dir is never created by the test, so its absence afterwards shows that make stopped
  // before building anything.
  const fs::path build_dir = tree / "build";
  // A make that runs this test passes its job server on; this one must start afresh.
  auto run = run_process("env", {"-u", "MAKEFLAGS", "-u", "MFLAGS", "-u", "MAKELEVEL", "make", "-s",
                                 "-C", fs::path(KESTRUM_SOURCE_DIR).parent_path().string(),
                                 "package", "BUILD_DIR=" + build_dir.string()});
  ASSERT_TRUE(run) << run.error().text();
  // make exits with 2 when a recipe fails; here that recipe is the usage check.
  EXPECT_EQ(run->status.code(), 2) << run->standard_error;
  EXPECT_TRUE(
      run->standard_error.starts_with("usage: make package SECRET_KEY=FILE BASE_URL=https://...\n"))
      << run->standard_error;
  // -s silences make's echoing of commands, so any standard output would come from a build step
  // that should not have run.
  EXPECT_EQ(run->standard_output, "");
  EXPECT_FALSE(fs::exists(build_dir));
}

}  // namespace
}  // namespace kestrum::update
