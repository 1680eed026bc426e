// The updater: asks the release server whether a newer version exists, and downloads, verifies and
// installs it in place of the running program's folder.
//
// Both calls block (callers run them off the window's thread) and report every failure as an
// error value. The check reads the update document (at most 1 MiB, within 60 s). The install
// first makes sure the program's folder can be replaced, then downloads the package (at most
// 512 MiB) into a private folder beside it, checks its minisign signature against the build's
// public key, makes sure that the signature names the offered version and this build's platform
// (release_name.hpp), and only then unpacks it (into the top folder of that name) and swaps it
// in (install_folder.hpp). Whatever fails, the installed version stays as it was and nothing of
// the update is left behind. Starting the new version is the caller's job: it is "kestrum" in
// `install_dir`.
//
// A build without an update server (updates_configured is false) has its updates off: the check
// answers "no update" at once, without any request.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

#include "base/result.hpp"
#include "update/install_folder.hpp"
#include "update/update_document.hpp"
#include "update/update_settings.hpp"

namespace kestrum::update {

inline constexpr std::uint64_t kMaxDocumentBytes = std::uint64_t{1} << 20;
inline constexpr long kDocumentTimeoutSeconds = 60;
inline constexpr std::uint64_t kMaxDownloadBytes = std::uint64_t{512} << 20;

// Bytes received so far, and the total when the server gave it; called on the calling thread.
using DownloadProgress =
    std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)>;

// The update the server offers this build, or none when it offers no newer version for this
// platform, or when the build has no update server.
Result<std::optional<AvailableUpdate>> check_for_update(const UpdateSettings& settings);

// Downloads `update`, verifies it and installs it in place of the program's folder `install_dir`
// (the folder of the running executable). A requested `stop` gives the update up, within about a
// second, before the installed folder is touched: "The update was given up: the program is
// ending".
Status<> download_and_install(const UpdateSettings& settings, const AvailableUpdate& update,
                              const std::filesystem::path& install_dir,
                              const DownloadProgress& progress, std::stop_token stop = {});

// Removes what updates that never ended left beside the program's folder `install_dir`
// (remove_left_over_staging); for the start of the program.
std::vector<LeftOverStaging> remove_left_over_updates(const std::filesystem::path& install_dir);

}  // namespace kestrum::update
