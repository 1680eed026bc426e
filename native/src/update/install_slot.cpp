/*
 * Lets one update install run at a time. download_and_install claims the slot under the mutex, and
 * Release gives it back and wakes stop_and_wait however the install returns, including by an
 * exception.
 */
#include "update/install_slot.hpp"

namespace kestrum::update {

Status<> InstallSlot::download_and_install(const UpdateSettings& settings,
                                           const AvailableUpdate& update,
                                           const std::filesystem::path& install_dir,
                                           const DownloadProgress& progress) {
  {
    std::lock_guard lock(mutex_);
    if (running_) return Err("An update is already being installed");
    running_ = true;
  }
  // Frees the slot however the install ends; it has removed its staging folder by then.
  struct Release {
    InstallSlot& slot;
    ~Release() {
      {
        std::lock_guard lock(slot.mutex_);
        slot.running_ = false;
      }
      slot.ended_.notify_all();
    }
  } release{*this};
  return update::download_and_install(settings, update, install_dir, progress, stop_.get_token());
}

bool InstallSlot::stop_and_wait(std::chrono::milliseconds patience) {
  stop_.request_stop();
  std::unique_lock lock(mutex_);
  // The stop is requested before waiting and stays requested. With no install running, the
  // predicate holds at once and true comes back without waiting.
  return ended_.wait_for(lock, patience, [this] { return !running_; });
}

}  // namespace kestrum::update
