#include "update/updater.hpp"

#include <fmt/format.h>

#include <exception>

#include "base/text.hpp"
#include "platform/fd_io.hpp"
#include "platform/os_error.hpp"
#include "update/https_client.hpp"
#include "update/install_folder.hpp"
#include "update/minisign.hpp"
#include "update/package_unpack.hpp"
#include "update/release_name.hpp"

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

constexpr const char* kGivenUp = "The update was given up: the program is ending";

Result<std::optional<AvailableUpdate>> check(const UpdateSettings& settings) {
  if (!updates_configured(settings)) return std::optional<AvailableUpdate>();
  const std::string url = update_document_url(settings);
  if (!is_https_url(url)) return Err("The update server's address is not an HTTPS address");
  auto document = fetch_body(url, settings.ca_file, {kMaxDocumentBytes, kDocumentTimeoutSeconds});
  if (!document) return Err("Could not read the update document: " + document.error());
  return read_update_document(*document, settings.current_version, settings.platform);
}

Status<> install(const UpdateSettings& settings, const AvailableUpdate& update,
                 const fs::path& install_dir, const DownloadProgress& progress,
                 const std::stop_token& stop) {
  // Everything that can be refused without the download is refused first.
  auto key = decode_public_key_setting(settings.public_key);
  if (!key) return Err(std::move(key).error());
  if (update.signature.empty()) return Err("The update has no signature");
  auto signature = parse_signature_file(update.signature);
  if (!signature) return Err(std::move(signature).error());
  if (auto same_key = check_key_id(*key, *signature); !same_key) return same_key;
  // A genuine package of another release (an older one, another platform's) is no package of
  // this one. The comment is compared now and its signature checked with the download's.
  const std::string release = release_trusted_comment(update.version, settings.platform);
  if (signature->trusted_comment != release) {
    return Err(fmt::format("The update is refused: its signature is for {}, not for {}",
                           quote_text(signature->trusted_comment), quote_text(release)));
  }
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
      [&](std::string_view piece) -> Status<> {
        if (auto written = write_all(package_fd, piece); !written)
          return Err(written.error().text());
        return Ok{};
      },
      progress, stop);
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
  auto new_version = unpack_package(package_fd, unpacked,
                                    release_folder_name(update.version, settings.platform), stop);
  if (!new_version) return Err(std::move(new_version).error());
  // The last moment to give up: after the exchange the new version is in place.
  if (stop.stop_requested()) return Err(kGivenUp);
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
                              const fs::path& install_dir, const DownloadProgress& progress,
                              std::stop_token stop) {
  if (stop.stop_requested()) return Err(kGivenUp);
  Status<> installed = Ok{};
  try {
    installed = install(settings, update, install_dir, progress, stop);
  } catch (const std::exception& error) {
    installed = Err(fmt::format("The update failed: {}", error.what()));
  }
  // Whatever broke off because of the stop says why it did.
  if (!installed && stop.stop_requested()) return Err(kGivenUp);
  return installed;
}

std::vector<LeftOverStaging> remove_left_over_updates(const fs::path& install_dir) {
  return remove_left_over_staging(plain_folder_path(install_dir));
}

}  // namespace kestrum::update
