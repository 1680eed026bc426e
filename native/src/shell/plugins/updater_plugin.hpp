// The updater plugin, "plugin:updater|...": "check" asks the release server for a newer version
// and answers null or the update with a handle; "download_and_install" downloads the update behind
// a handle, checks its signature and installs it in place of the program's folder, reporting
// "Started", "Progress" and "Finished" on its channel; one install runs at a time. Both run on the
// task runtime, since they wait for the network; restarting is the page's next call (the process
// plugin). A build without an update server answers every check with null at once.
//
// At start the plugin removes what updates that never ended left beside the program's folder; at
// exit it gives up the install under way and waits up to five seconds for it to clean up.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>

#include "commands/task_runtime.hpp"
#include "shell/plugin.hpp"
#include "update/install_slot.hpp"
#include "update/update_document.hpp"
#include "update/update_settings.hpp"

namespace kestrum::shell {

class UpdaterPlugin final : public PluginOf<UpdaterPlugin> {
 public:
  // `install_dir`: the folder of the running program, resolved at start.
  UpdaterPlugin(TaskRuntime& runtime, update::UpdateSettings settings,
                std::filesystem::path install_dir);

  std::string_view name() const override { return "updater"; }
  void at_exit() override;

 private:
  void check(Invocation& call);
  void download_and_install(Invocation& call);

  const update::UpdateSettings settings_;
  const std::filesystem::path install_dir_;
  std::mutex mutex_;
  std::map<std::uint32_t, update::AvailableUpdate> found_;  // by the handle the page holds
  std::uint32_t next_handle_ = 1;
  update::InstallSlot install_slot_;
};

}  // namespace kestrum::shell
