#include "update/updater.hpp"

#include <fmt/format.h>

#include <exception>

#include "platform/os_error.hpp"
#include "update/fd_io.hpp"
#include "update/https_client.hpp"
#include "update/install_folder.hpp"
#include "update/minisign.hpp"
#include "update/package_unpack.hpp"

namespace kestrum::update {

namespace fs = std::filesystem;

namespace {

// The folder as an absolute path without a trailing separator, so that its parent is the folder
// that holds it.
fs::path plain_folder_path(const fs::path& folder) {
  std::error_code error;
  fs::path path = fs::absolute(folder, error).lexically_normal();
  if (error) path = folder.lexically_normal();
  if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) {
    path = path.parent_path();
  }
  return path;
}

Result<std::optional<AvailableUpdate>> check(const UpdateSettings& settings) {
  const std::string url = update_document_url(settings);
  if (!is_https_url(url)) return Err("The update server's address is not an HTTPS address");
  auto document = fetch_body(url, settings.ca_file, {kMaxDocumentBytes, kDocumentTimeoutSeconds});
  if (!document) return Err("Could not read the update document: " + document.error());
  return read_update_document(*document, settings.current_version, settings.platform);
}

Status<> install(const UpdateSettings& settings, const AvailableUpdate& update,
                 const fs::path& install_dir, const DownloadProgress& progress) {
  // Everything that can be refused without the download is refused first.
  auto key = decode_public_key_setting(settings.public_key);
  if (!key) return Err(std::move(key).error());
  if (update.signature.empty()) return Err("The update has no signature");
  auto signature = parse_signature_file(update.signature);
  if (!signature) return Err(std::move(signature).error());
  if (auto same_key = check_key_id(*key, *signature); !same_key) return same_key;
  if (!is_https_url(update.url)) return Err("The update's address is not an HTTPS address");
  const fs::path folder = plain_folder_path(install_dir);
  if (auto usable = check_install_folder(folder); !usable) return usable;

  auto staging = StagingFolder::create_beside(folder);
  if (!staging) return Err(std::move(staging).error());
  auto package = staging->create_file("package.tar.gz");
  if (!package) return Err(std::move(package).error());
  const int package_fd = package->get();
  auto downloaded = stream_body(
      update.url, settings.ca_file, {kMaxDownloadBytes, 0},
      [&](std::string_view piece) { return write_all(package_fd, piece); }, progress);
  if (!downloaded) return Err("Could not download the update: " + downloaded.error());

  // Nothing of the download is read for any other purpose before this check passes.
  if (auto genuine = verify_file_signature(*key, *signature, package_fd); !genuine) {
    return genuine;
  }
  const fs::path unpacked = staging->path() / "unpacked";
  std::error_code error;
  if (!fs::create_directory(unpacked, error) || error) {
    return Err("Cannot install the update: " + os_error_text(error));
  }
  auto new_version = unpack_package(package_fd, unpacked);
  if (!new_version) return Err(std::move(new_version).error());
  return exchange_with_installed(*new_version, folder);
  // The staging folder goes here, taking the old version (or the partial files) with it.
}

}  // namespace

Result<std::optional<AvailableUpdate>> check_for_update(const UpdateSettings& settings) {
  // The network, JSON and file libraries report by value; what could still throw is running
  // out of memory, which must not end the program from a worker thread either.
  try {
    return check(settings);
  } catch (const std::exception& error) {
    return Err(fmt::format("The update check failed: {}", error.what()));
  }
}

Status<> download_and_install(const UpdateSettings& settings, const AvailableUpdate& update,
                              const fs::path& install_dir, const DownloadProgress& progress) {
  try {
    return install(settings, update, install_dir, progress);
  } catch (const std::exception& error) {
    return Err(fmt::format("The update failed: {}", error.what()));
  }
}

}  // namespace kestrum::update
