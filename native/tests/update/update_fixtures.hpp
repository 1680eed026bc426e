// What the updater's tests build at run time: minisign key pairs and signatures (made by
// Debian's minisign), a self-signed certificate (made by openssl), a local HTTPS server that
// trusts nothing but that certificate, update packages (.tar.gz, written with libarchive so a test
// can put any entry in them), and byte-for-byte snapshots of a folder.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/child_session.hpp"
#include "support/file_checks.hpp"
#include "support/temp_tree.hpp"

namespace kestrum::update::testing {

using kestrum::testing::file_text;
using kestrum::testing::names_in;

// Runs a program and fails the test (by an exception) when it does not succeed; its output.
std::string run_or_throw(const std::string& program, const std::vector<std::string>& arguments);

// The release the tests offer to a program of version 0.1.0 on linux-x86_64: its version and
// platform, the top folder of its package and the trusted comment of its signature.
inline const std::string kTestVersion = "0.2.0";
inline const std::string kTestPlatform = "linux-x86_64";
inline const std::string kTestRelease = "kestrum-0.2.0-linux-x86_64";
inline const std::string kTestReleaseComment = "kestrum 0.2.0 linux-x86_64";

// A minisign key pair without a password, in a folder of its own.
class SigningKey {
 public:
  SigningKey();
  const std::filesystem::path& public_key_file() const { return public_file_; }
  const std::filesystem::path& secret_key_file() const { return secret_file_; }
  // The updater's setting for it: Base64 of the public key file.
  std::string public_key_setting() const;
  // The text of a signature file for `file`, in the prehashed form or the legacy one; the trusted
  // comment names the test release (kTestRelease) unless another is given.
  std::string sign(const std::filesystem::path& file, bool legacy = false,
                   const std::string& trusted_comment = kTestReleaseComment) const;

 private:
  kestrum::testing::TempTree folder_;
  std::filesystem::path public_file_;
  std::filesystem::path secret_file_;
};

// A self-signed certificate for 127.0.0.1 and its key.
class Certificate {
 public:
  Certificate();
  const std::filesystem::path& certificate_file() const { return certificate_file_; }
  const std::filesystem::path& key_file() const { return key_file_; }

 private:
  kestrum::testing::TempTree folder_;
  std::filesystem::path certificate_file_;
  std::filesystem::path key_file_;
};

// The test server (https_test_server.py) serving the files of its own folder; stopped when it
// goes, also when the test fails.
class HttpsServer {
 public:
  explicit HttpsServer(const Certificate& certificate);
  // "https://127.0.0.1:PORT"
  const std::string& address() const { return address_; }
  // Puts a file at the given path below the server.
  std::filesystem::path put(const std::string& path, const std::string& content) const;
  std::filesystem::path root() const { return files_.root(); }

 private:
  kestrum::testing::TempTree files_;
  std::unique_ptr<kestrum::testing::ChildSession> process_;
  std::string address_;
};

struct PackageEntry {
  enum class Kind { File, Folder, Symlink, Hardlink, Fifo, CharacterDevice };
  std::string name;
  Kind kind = Kind::File;
  std::string content;  // a file's bytes, or a link's target
  unsigned mode = 0644;
};

// A package like a release: the top folder `top` with "kestrum" and "kestrum-helper" (executable,
// their text names `mark`) and "rules/cache_rules.yaml".
std::vector<PackageEntry> release_entries(const std::string& mark,
                                          const std::string& top = kTestRelease);
// Writes a gzip-compressed tar archive with exactly these entries, in order.
void write_package(const std::filesystem::path& path, const std::vector<PackageEntry>& entries);

// Every entry below a folder, by relative path: its kind, permission bits and content (a link's
// target); links are not followed.
using FolderSnapshot = std::map<std::string, std::string>;
FolderSnapshot snapshot(const std::filesystem::path& folder);
// What `release_entries(mark)` unpacks to, in the form of a snapshot.
FolderSnapshot release_snapshot(const std::string& mark);

// The version in place before an update: the folder "kestrum" in `tree`, like a release's.
std::filesystem::path make_installed_version(const kestrum::testing::TempTree& tree);

// Base64, for public key settings built by hand.
std::string base64(const std::string& bytes);

}  // namespace kestrum::update::testing
