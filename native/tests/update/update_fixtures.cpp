/*
 * Builds the fixtures the update tests share: minisign keys and signatures, a self-signed
 * certificate with a local HTTPS server, gzip tar packages written with libarchive, and snapshots
 * of unpacked folders. External tools run through run_or_throw, which turns a failed start or an
 * unsuccessful status into an exception carrying the tool's output. A broken fixture therefore
 * stops the test rather than yielding empty text. release_entries describes a release folder and
 * write_package turns entries into a package. snapshot and release_snapshot give comparable maps
 * of what is on disk and what was expected.
 */
#include "update/update_fixtures.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>
#include <sys/stat.h>

#include <sstream>
#include <stdexcept>

#include "platform/process.hpp"

namespace kestrum::update::testing {

namespace fs = std::filesystem;

std::string run_or_throw(const std::string& program, const std::vector<std::string>& arguments) {
  auto run = run_process(program, arguments);
  if (!run) throw std::runtime_error("cannot start " + program + ": " + run.error().text());
  if (!run->status.success()) {
    throw std::runtime_error(program + " failed (" + run->status.describe() +
                             "): " + run->standard_error + run->standard_output);
  }
  return run->standard_output;
}

std::string base64(const std::string& bytes) {
  // ENCODED_LEN includes room for the NUL that sodium_bin2base64 writes. For example, 3 bytes need
  // 5 characters: four of base64 and the NUL.
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

SigningKey::SigningKey()
    : public_file_(folder_ / "release.pub"), secret_file_(folder_ / "release.key") {
  // -W makes the secret key without a password, so later signing needs no input.
  run_or_throw("minisign", {"-G", "-W", "-p", public_file_.string(), "-s", secret_file_.string()});
}

std::string SigningKey::public_key_setting() const {
  return base64(file_text(public_file_));
}

std::string SigningKey::sign(const fs::path& file, bool legacy,
                             const std::string& trusted_comment) const {
  // The signature is written beside the signed file with a ".minisig" suffix and read back as
  // text. Signing the same file again overwrites it.
  const fs::path signature = fs::path(file.string() + ".minisig");
  std::vector<std::string> arguments{"-S",           "-s", secret_file_.string(), "-m",
                                     file.string(),  "-x", signature.string(),    "-t",
                                     trusted_comment};
  // -l asks minisign for the legacy signature form in place of the prehashed one.
  if (legacy) arguments.push_back("-l");
  run_or_throw("minisign", arguments);
  return file_text(signature);
}

Certificate::Certificate()
    : certificate_file_(folder_ / "cert.pem"), key_file_(folder_ / "key.pem") {
  run_or_throw("openssl",
               {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                "-nodes", "-keyout", key_file_.string(), "-out", certificate_file_.string(),
                "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
}

HttpsServer::HttpsServer(const Certificate& certificate) {
  const fs::path script = fs::path(KESTRUM_SOURCE_DIR) / "tests/update/https_test_server.py";
  // Debian's interpreter by its path: a version manager's wrapper found first on PATH can take
  // seconds to start.
  process_ = std::make_unique<kestrum::testing::ChildSession>(
      "/usr/bin/python3", std::vector<std::string>{script.string(), files_.root().string(),
                                                   certificate.certificate_file().string(),
                                                   certificate.key_file().string()});
  // The server script prints its port as its first line. address_ is set only after that line
  // arrives, and a missing line throws with the server's standard error.
  const auto port = process_->read_line();
  if (!port)
    throw std::runtime_error("the test server did not start: " + process_->standard_error());
  address_ = "https://127.0.0.1:" + *port;
}

fs::path HttpsServer::put(const std::string& path, const std::string& content) const {
  // Files are written under files_.root(), the folder passed to the server script.
  return files_.text_file(path, content);
}

std::vector<PackageEntry> release_entries(const std::string& mark, const std::string& top) {
  using Kind = PackageEntry::Kind;
  // The mark goes into every file's content, so snapshots of two releases differ. The top folder
  // entry comes first, with a trailing slash.
  return {
      {top + "/", Kind::Folder, "", 0755},
      {top + "/kestrum", Kind::File, "#!/bin/sh\necho kestrum " + mark + "\n", 0755},
      {top + "/kestrum-helper", Kind::File, "#!/bin/sh\necho helper " + mark + "\n", 0755},
      {top + "/rules/", Kind::Folder, "", 0755},
      {top + "/rules/cache_rules.yaml", Kind::File, "version: 2 # " + mark + "\n", 0644},
  };
}

// Entries are written in the given order with no checks, which lets tests build unsafe packages.
// Only File entries carry data.
void write_package(const fs::path& path, const std::vector<PackageEntry>& entries) {
  using Kind = PackageEntry::Kind;
  archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  archive_write_set_format_pax_restricted(writer);
  if (archive_write_open_filename(writer, path.c_str()) != ARCHIVE_OK) {
    throw std::runtime_error("cannot write " + path.string());
  }
  for (const auto& item : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, item.name.c_str());
    archive_entry_set_perm(entry, item.mode);
    switch (item.kind) {
      case Kind::File:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_size(entry, static_cast<la_int64_t>(item.content.size()));
        break;
      case Kind::Folder:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case Kind::Symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, item.content.c_str());
        break;
      // A hard link is written as a regular entry whose size stays zero and whose hardlink field
      // names the target.
      case Kind::Hardlink:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, item.content.c_str());
        break;
      case Kind::Fifo:
        archive_entry_set_filetype(entry, AE_IFIFO);
        break;
      case Kind::CharacterDevice:
        archive_entry_set_filetype(entry, AE_IFCHR);
        archive_entry_set_rdevmajor(entry, 1);
        archive_entry_set_rdevminor(entry, 3);
        break;
    }
    archive_write_header(writer, entry);
    // Empty files need no data call, because the size in their header is already zero.
    if (item.kind == Kind::File && !item.content.empty()) {
      archive_write_data(writer, item.content.data(), item.content.size());
    }
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
}

// Walks every entry below folder without following links. It records the octal permission bits and
// the kind: a link with its target, a folder, or a file with its text.
FolderSnapshot snapshot(const fs::path& folder) {
  FolderSnapshot result;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator();
       ++it) {
    const auto status = it->symlink_status();
    const auto relative = fs::relative(it->path(), folder).string();
    // 07777 keeps the set-id and sticky bits, so a set-user-id file would show as 4755 rather than
    // 755.
    const auto mode = static_cast<unsigned>(status.permissions()) & 07777;
    std::ostringstream description;
    description << std::oct << mode << " ";
    if (fs::is_symlink(status)) {
      description << "link " << fs::read_symlink(it->path()).string();
    } else if (fs::is_directory(status)) {
      description << "folder";
    } else {
      description << "file " << file_text(it->path());
    }
    result[relative] = description.str();
  }
  return result;
}

// Builds the snapshot that release_entries(mark) should unpack to. Names lose the kTestRelease
// prefix and its slash, the top folder itself is skipped, and trailing slashes go, so
// "<top>/rules/" becomes "rules".
FolderSnapshot release_snapshot(const std::string& mark) {
  FolderSnapshot result;
  for (const auto& entry : release_entries(mark)) {
    std::string name = entry.name.substr(kTestRelease.size() + 1);
    if (name.empty()) continue;
    if (name.ends_with('/')) name.pop_back();
    std::ostringstream description;
    description << std::oct << entry.mode << " "
                << (entry.kind == PackageEntry::Kind::Folder ? "folder" : "file " + entry.content);
    result[name] = description.str();
  }
  return result;
}

// Builds an installed copy with old contents plus "only-in-old", a file no release entry holds. A
// test can then see whether an update leaves it behind.
fs::path make_installed_version(const kestrum::testing::TempTree& tree) {
  const fs::path folder = tree / "kestrum";
  tree.text_file("kestrum/kestrum", "#!/bin/sh\necho kestrum old\n");
  tree.text_file("kestrum/kestrum-helper", "#!/bin/sh\necho helper old\n");
  tree.text_file("kestrum/rules/cache_rules.yaml", "version: 2 # old\n");
  tree.text_file("kestrum/only-in-old", "gone after an update");
  // The two programs are given mode 0755 here so both can run as executables.
  fs::permissions(folder / "kestrum", fs::perms(0755));
  fs::permissions(folder / "kestrum-helper", fs::perms(0755));
  return folder;
}

}  // namespace kestrum::update::testing
