/*
 * Keeps every update that check finds in a map under a fresh handle, which download_and_install
 * later takes back as "rid"; since both commands run as tasks on the runtime, a mutex guards the
 * map and the handle counter. The download itself goes through the InstallSlot, which at_exit
 * stops and waits on. Construction clears what interrupted updates left before any command can
 * run.
 */
#include "shell/plugins/updater_plugin.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>

#include "base/json_text.hpp"
#include "commands/args.hpp"
#include "update/updater.hpp"

namespace kestrum::shell {
namespace {

// Long enough for an install to notice its stop (about a second) and delete a partial download.
constexpr std::chrono::seconds kExitPatience{5};

}  // namespace

UpdaterPlugin::UpdaterPlugin(TaskRuntime& runtime, update::UpdateSettings settings,
                             std::filesystem::path install_dir)
    : PluginOf({
          // Both wait for the network: tasks on the runtime.
          {"check", &UpdaterPlugin::check, runtime},
          {"download_and_install", &UpdaterPlugin::download_and_install, runtime},
      }),
      settings_(std::move(settings)),
      install_dir_(std::move(install_dir)) {
  // Each entry carries its path and a status; a failed removal is only logged, so a stuck folder
  // never stops the plugin from starting.
  for (const auto& left_over : update::remove_left_over_updates(install_dir_)) {
    if (left_over.removed) {
      spdlog::info("removed {}, left over from an update that did not end",
                   left_over.path.string());
    } else {
      spdlog::warn("cannot remove {}, left over from an update that did not end: {}",
                   left_over.path.string(), left_over.removed.error().text());
    }
  }
}

void UpdaterPlugin::at_exit() {
  // A false result means the install had not ended within kExitPatience; exit goes on anyway.
  if (!install_slot_.stop_and_wait(kExitPatience)) {
    spdlog::warn("the update under way did not end in time; the next start removes what it left");
  }
}

void UpdaterPlugin::check(Invocation& call) {
  // Without a server the answer is the same "null" as when no newer version exists, so the page
  // sees no update.
  if (!update::updates_configured(settings_)) {
    spdlog::info("Updates are off in this build: it has no update server");
    return call.resolve("null");
  }
  auto found = update::check_for_update(settings_);
  if (!found) return call.reject(found.error());
  // An empty inner value means the server knows no newer version.
  if (!*found) return call.resolve("null");
  const update::AvailableUpdate& update = **found;
  std::uint32_t handle = 0;
  {
    std::lock_guard lock(mutex_);
    // Handles start at 1 and every found update gets a new one, even when the same version is
    // found twice.
    handle = next_handle_++;
    // A copy goes into the map; the answer below reads the local result, outside the lock.
    found_.emplace(handle, update);
  }
  const nlohmann::ordered_json answer = {
      {"rid", handle},
      {"version", update.version},
      {"currentVersion", settings_.current_version},
      {"notes", update.notes},
      {"date", update.pub_date},
  };
  call.resolve(compact_json_text(answer));
}

void UpdaterPlugin::download_and_install(Invocation& call) {
  const Args args(call);
  auto handle = args.u32("rid");
  if (!handle) return call.reject(handle.error());
  auto channel = args.channel("onEvent");
  if (!channel) return call.reject(channel.error());
  std::optional<update::AvailableUpdate> update;
  {
    std::lock_guard lock(mutex_);
    // The update is copied out under the lock, so the long download below runs without holding the
    // mutex and a concurrent check can still add entries.
    if (auto it = found_.find(*handle); it != found_.end()) update = it->second;
  }
  if (!update) {
    return call.reject(
        fmt::format("{}: no update is known by the handle {}", call.command(), *handle));
  }

  bool started = false;
  std::uint64_t reported = 0;
  // Sends "Started" once, on the first call, then "Progress" with the bytes since the last report.
  // Example: calls with 100 and then 250 received give Started, Progress 100 and Progress 150; a
  // call that brings no new bytes sends nothing more. It captures locals by reference, so it must
  // not be called after this method returns.
  const update::DownloadProgress progress = [&](std::uint64_t received,
                                                std::optional<std::uint64_t> total) {
    if (!started) {
      started = true;
      // contentLength is null when the download reports no total size.
      const nlohmann::json length = total ? nlohmann::json(*total) : nlohmann::json(nullptr);
      (*channel)->send(compact_json_text(
          nlohmann::json({{"event", "Started"}, {"data", {{"contentLength", length}}}})));
    }
    if (received > reported) {
      (*channel)->send(compact_json_text(nlohmann::json(
          {{"event", "Progress"}, {"data", {{"chunkLength", received - reported}}}})));
      reported = received;
    }
  };
  spdlog::info("asked to install version {} into {}", update->version, install_dir_.string());
  if (auto installed =
          install_slot_.download_and_install(settings_, *update, install_dir_, progress);
      !installed) {
    // On failure no "Finished" event is sent; the rejection is the only outcome the page gets.
    return call.reject(installed.error());
  }
  (*channel)->send(R"({"event":"Finished"})");
  call.resolve("null");
}

}  // namespace kestrum::shell
