// The one update install that may run at a time, and its end when the program ends.
//
// Two installs at once would stage and swap the same program folder against each other, so a
// second one is refused while the first runs. When the window closes, the program asks the running
// install to give up and waits a little for it, so that its staging folder and partial download
// are removed before the process ends (a process that ends first leaves them for its next start,
// remove_left_over_updates).
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stop_token>

#include "base/result.hpp"
#include "update/updater.hpp"

namespace kestrum::update {

class InstallSlot {
 public:
  // download_and_install in the slot: refused with "An update is already being installed" while
  // another runs, and with the stop's error once `stop_and_wait` was called.
  Status<> download_and_install(const UpdateSettings& settings, const AvailableUpdate& update,
                                const std::filesystem::path& install_dir,
                                const DownloadProgress& progress);

  // Asks the running install, if any, to give up, and waits for it to end, at most `patience`.
  // Whether none runs any more. Every install after this call is refused.
  bool stop_and_wait(std::chrono::milliseconds patience);

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool running_ = false;
  std::stop_source stop_;
};

}  // namespace kestrum::update
